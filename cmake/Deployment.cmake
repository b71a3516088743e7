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
file(READ ${_first_key} ORVENDAL_FIRST_PUBLIC_KEY_PEM)
file(READ ${_second_key} ORVENDAL_SECOND_PUBLIC_KEY_PEM)
# A build without a deployment CA trusts a local demo CA (made once under the
# build directory) besides the system store, so that the demo and the tests can
# serve over TLS on loopback. Its private key stays in the build directory.
set(_extra_ca ${ORVENDAL_EXTRA_CA_BUNDLE})
if("${_extra_ca}" STREQUAL "")
  set(_extra_ca ${ORVENDAL_DEMO_KEY_DIR}/ca.pem)
  if(NOT EXISTS ${_extra_ca})
    file(MAKE_DIRECTORY ${ORVENDAL_DEMO_KEY_DIR})
    execute_process(COMMAND openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
                            -keyout ${ORVENDAL_DEMO_KEY_DIR}/ca.key -out ${_extra_ca}
                            -subj "/CN=Orvendal Demo CA"
                            -addext "basicConstraints=critical,CA:TRUE"
                            -addext "keyUsage=critical,keyCertSign,cRLSign"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl could not create the demo CA under ${ORVENDAL_DEMO_KEY_DIR}")
    endif()
    file(CHMOD ${ORVENDAL_DEMO_KEY_DIR}/ca.key PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  message(STATUS "No extra CA bundle given: trusting the local demo CA ${_extra_ca}")
endif()
file(READ ${_extra_ca} ORVENDAL_EXTRA_CA_PEM)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_first_key} ${_second_key})

configure_file(${CMAKE_SOURCE_DIR}/cmake/deployment_values.cpp.in ${ORVENDAL_GENERATED_DIR}/deployment_values.cpp @ONLY)
