# Deployment values compiled into the launcher. They belong to whoever runs
# the update servers; the defaults describe the local demo deployment.
set(ORVENDAL_UPDATE_HOST_PREFIX "patch" CACHE STRING "First label of the update servers' host names (the server number follows it)")
# The demo deployment listens on 8443. A build with tests gets a port of its
# own, chosen free once at its first configure, so that its end-to-end tests,
# the demo and other build trees can run side by side.
set(_default_suffix ".localhost:8443")
if(ORVENDAL_BUILD_TESTS AND NOT DEFINED CACHE{ORVENDAL_UPDATE_DOMAIN_SUFFIX})
  execute_process(
    COMMAND python3 -c "import random, socket\nfor _ in range(200):\n    p = random.randint(20000, 29999)\n    s = socket.socket()\n    try:\n        s.bind(('127.0.0.1', p)); print(p); break\n    except OSError: pass\n    finally: s.close()"
    OUTPUT_VARIABLE _test_port OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR "${_test_port}" STREQUAL "")
    message(FATAL_ERROR "Could not find a free loopback port for the test deployment")
  endif()
  set(_default_suffix ".localhost:${_test_port}")
endif()
set(ORVENDAL_UPDATE_DOMAIN_SUFFIX "${_default_suffix}" CACHE STRING "A dot and the update servers' domain (a :port may follow)")
message(STATUS "Update servers: https://${ORVENDAL_UPDATE_HOST_PREFIX}N${ORVENDAL_UPDATE_DOMAIN_SUFFIX}")
set(ORVENDAL_UPDATE_SERVER_COUNT "1" CACHE STRING "Number of update servers tried")
set(ORVENDAL_FIRST_PUBLIC_KEY "" CACHE FILEPATH "PEM file (SubjectPublicKeyInfo, RSA-2048) of the first signing key")
set(ORVENDAL_SECOND_PUBLIC_KEY "" CACHE FILEPATH "PEM file of the second signing key")
set(ORVENDAL_EXTRA_CA_BUNDLE "" CACHE FILEPATH "Optional PEM bundle of extra certificate authorities trusted besides the system store")
set(ORVENDAL_ANSI_CODE_PAGE "WINDOWS-1252" CACHE STRING "iconv name of the code page in which published paths and documents are written")
set(ORVENDAL_CHANNEL "" CACHE STRING
    "The channel the launcher reads: patch/channels/NAME/ instead of patch/ (a-z, 0-9 and -, at most 32); empty: patch/")
# The name becomes a folder of every URL the launcher asks for: nothing that
# could name another folder or need escaping.
string(LENGTH "${ORVENDAL_CHANNEL}" _channel_length)
if(NOT ORVENDAL_CHANNEL MATCHES "^[a-z0-9-]*$" OR _channel_length GREATER 32)
  message(FATAL_ERROR "ORVENDAL_CHANNEL: \"${ORVENDAL_CHANNEL}\" is no channel name: "
                      "letters a-z, digits and -, at most 32 of them (empty: no channel)")
endif()
if(ORVENDAL_CHANNEL STREQUAL "")
  message(STATUS "Channel: none (the launcher reads patch/)")
else()
  message(STATUS "Channel: ${ORVENDAL_CHANNEL} (the launcher reads patch/channels/${ORVENDAL_CHANNEL}/)")
endif()

# The launcher reads published paths and documents in this code page,
# whatever code page the player's system uses: on Linux through the system's
# iconv, on Windows through MultiByteToWideChar under the Windows identifier
# of the same code page. A name iconv does not know would leave every path
# empty at run time.
if(NOT WIN32)
  string(MAKE_C_IDENTIFIER "${ORVENDAL_ANSI_CODE_PAGE}" _code_page_id)
  set(_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/code-page-probe)
  file(WRITE ${_probe_dir}/probe.c
       "#include <iconv.h>\n"
       "int main(void)\n"
       "{\n"
       "    static const char page[] = \"${ORVENDAL_ANSI_CODE_PAGE}\";\n"
       "    return iconv_open(\"WCHAR_T\", page) == (iconv_t)-1 || iconv_open(page, \"WCHAR_T\") == (iconv_t)-1;\n"
       "}\n")
  try_run(ORVENDAL_CODE_PAGE_RUN_${_code_page_id} ORVENDAL_CODE_PAGE_COMPILE_${_code_page_id}
          ${_probe_dir} ${_probe_dir}/probe.c)
  if(NOT ORVENDAL_CODE_PAGE_COMPILE_${_code_page_id} OR NOT "${ORVENDAL_CODE_PAGE_RUN_${_code_page_id}}" STREQUAL "0")
    unset(ORVENDAL_CODE_PAGE_RUN_${_code_page_id} CACHE)
    message(FATAL_ERROR "ORVENDAL_ANSI_CODE_PAGE: this system's iconv cannot convert between "
                        "\"${ORVENDAL_ANSI_CODE_PAGE}\" and wide text, so the launcher could read no published path. "
                        "Give a name that 'iconv -l' lists, such as WINDOWS-1252.")
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsCodePages.cmake)
orvendal_windows_code_page("${ORVENDAL_ANSI_CODE_PAGE}" ORVENDAL_ANSI_CODE_PAGE_IDENTIFIER)
if(WIN32 AND ORVENDAL_ANSI_CODE_PAGE_IDENTIFIER EQUAL 0)
  message(FATAL_ERROR "ORVENDAL_ANSI_CODE_PAGE: Windows has no code page that reads \"${ORVENDAL_ANSI_CODE_PAGE}\" "
                      "as iconv does, so a Windows launcher would name published files otherwise than the publisher. "
                      "Give one of the names cmake/WindowsCodePages.cmake lists, such as WINDOWS-1252.")
endif()

set(ORVENDAL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORVENDAL_GENERATED_DIR})

# Without keys from the deployment, make a throw-away demo pair under the build
# directory. Private keys never leave it.
set(ORVENDAL_DEMO_KEY_DIR ${CMAKE_BINARY_DIR}/demo-keys)
function(orvendal_demo_key name out_var)
  set(private ${ORVENDAL_DEMO_KEY_DIR}/${name}.key)
  set(public ${ORVENDAL_DEMO_KEY_DIR}/${name}.pem)
  if(NOT EXISTS ${public})
    file(MAKE_DIRECTORY ${ORVENDAL_DEMO_KEY_DIR})
    execute_process(COMMAND openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ${private}
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl could not generate the demo key ${private}")
    endif()
    file(CHMOD ${private} PERMISSIONS OWNER_READ OWNER_WRITE)
    execute_process(COMMAND openssl pkey -in ${private} -pubout -out ${public} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl could not write the demo public key ${public}")
    endif()
  endif()
  message(STATUS "No ${name} public key given: using the local demo key ${public} (private key ${private})")
  set(${out_var} ${public} PARENT_SCOPE)
endfunction()

set(_first_key ${ORVENDAL_FIRST_PUBLIC_KEY})
set(_second_key ${ORVENDAL_SECOND_PUBLIC_KEY})
if("${_first_key}" STREQUAL "")
  orvendal_demo_key(first _first_key)
endif()
if("${_second_key}" STREQUAL "")
  orvendal_demo_key(second _second_key)
endif()
message(STATUS "Signature keys: first ${_first_key}, second ${_second_key}")
file(READ ${_first_key} ORVENDAL_FIRST_PUBLIC_KEY_PEM)
file(READ ${_second_key} ORVENDAL_SECOND_PUBLIC_KEY_PEM)
# Certificate authorities trusted besides the system store. The local demo
# CA's private key lies in the build directory, so only a build that also
# signs with the demo keys (the demo and the tests) may trust it; a build
# given the deployment's public keys trusts the system store plus the bundle
# it was given, and nothing else.
set(_demo_signing OFF)
if("${ORVENDAL_FIRST_PUBLIC_KEY}" STREQUAL "" AND "${ORVENDAL_SECOND_PUBLIC_KEY}" STREQUAL "")
  set(_demo_signing ON)
elseif("${ORVENDAL_FIRST_PUBLIC_KEY}" STREQUAL "" OR "${ORVENDAL_SECOND_PUBLIC_KEY}" STREQUAL "")
  message(WARNING "Only one public key given: the other is a local demo key, and anyone holding this build "
                  "directory can sign documents the launcher accepts")
endif()
set(ORVENDAL_EXTRA_CA_PEM "")
if(NOT "${ORVENDAL_EXTRA_CA_BUNDLE}" STREQUAL "")
  file(READ ${ORVENDAL_EXTRA_CA_BUNDLE} ORVENDAL_EXTRA_CA_PEM)
  if(NOT ORVENDAL_EXTRA_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "ORVENDAL_EXTRA_CA_BUNDLE: ${ORVENDAL_EXTRA_CA_BUNDLE} holds no PEM certificate; "
                        "every connection of the launcher would fail")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVENDAL_EXTRA_CA_BUNDLE})
  message(STATUS "Trusted certificate authorities: the system store and the bundle ${ORVENDAL_EXTRA_CA_BUNDLE}")
elseif(_demo_signing)
  set(_demo_ca ${ORVENDAL_DEMO_KEY_DIR}/ca.pem)
  if(NOT EXISTS ${_demo_ca})
    file(MAKE_DIRECTORY ${ORVENDAL_DEMO_KEY_DIR})
    execute_process(COMMAND openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
                            -keyout ${ORVENDAL_DEMO_KEY_DIR}/ca.key -out ${_demo_ca}
                            -subj "/CN=Orvendal Demo CA"
                            -addext "basicConstraints=critical,CA:TRUE"
                            -addext "keyUsage=critical,keyCertSign,cRLSign"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl could not create the demo CA under ${ORVENDAL_DEMO_KEY_DIR}")
    endif()
    file(CHMOD ${ORVENDAL_DEMO_KEY_DIR}/ca.key PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  file(READ ${_demo_ca} ORVENDAL_EXTRA_CA_PEM)
  message(STATUS "Trusted certificate authorities: the system store and the local demo CA ${_demo_ca} "
                 "(a demo build: it signs with the demo keys as well)")
else()
  message(STATUS "Trusted certificate authorities: the system store only")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_first_key} ${_second_key})

# The player's language: the system's, among the languages shipped
# (resources/locale/*.po) and ORVENDAL_LANGUAGES offers, unless
# ORVENDAL_LANGUAGE fixes one. English is always offered.
set(ORVENDAL_LANGUAGE "" CACHE STRING "The one language the launcher speaks (en, or a resources/locale/LANG.po name); empty: the system's")
set(ORVENDAL_LANGUAGES "" CACHE STRING "The languages offered besides English, a CMake list of resources/locale/LANG.po names; empty: every one shipped")
file(GLOB _po_files RELATIVE ${CMAKE_SOURCE_DIR}/resources/locale CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/locale/*.po)
string(REPLACE ".po" "" _shipped_languages "${_po_files}")
foreach(_language IN LISTS ORVENDAL_LANGUAGES ORVENDAL_LANGUAGE)
  if(NOT _language STREQUAL "en" AND NOT _language IN_LIST _shipped_languages)
    message(FATAL_ERROR "ORVENDAL_LANGUAGE/ORVENDAL_LANGUAGES: \"${_language}\" has no translation "
                        "(resources/locale/${_language}.po); shipped: en;${_shipped_languages}")
  endif()
endforeach()
set(ORVENDAL_OFFERED_LANGUAGES_CPP "")
foreach(_language IN LISTS ORVENDAL_LANGUAGES)
  string(APPEND ORVENDAL_OFFERED_LANGUAGES_CPP "\"${_language}\", ")
endforeach()
if(ORVENDAL_LANGUAGE STREQUAL "")
  if(ORVENDAL_LANGUAGES STREQUAL "")
    message(STATUS "Language: the system's (offered: en;${_shipped_languages})")
  else()
    message(STATUS "Language: the system's (offered: en;${ORVENDAL_LANGUAGES})")
  endif()
else()
  message(STATUS "Language: ${ORVENDAL_LANGUAGE}, whatever the system's")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/deployment_values.cpp.in ${ORVENDAL_GENERATED_DIR}/deployment_values.cpp @ONLY)
