# The game's identity: what a studio's launcher calls itself, what it starts,
# its pictures and its texts. Configure-time cache variables whose defaults
# are the demo game's; configure refuses values the launcher could not use.
#
# Read by the launcher (generated/identity_values.h and .cpp), the Windows
# resource script (resources/CMakeLists.txt: title, icon, version resource)
# and by packaging: the variables below in this CMake project, and
# generated/identity.json for anything outside it.

set(ORVENDAL_GAME_NAME "Orvendal" CACHE STRING "The game's name: window title, About text, product name")
set(ORVENDAL_PUBLISHER "The Orvendal authors" CACHE STRING "Who publishes the game (Windows version resource: company)")
set(ORVENDAL_GAME_EXECUTABLE "system/Velquin.exe" CACHE STRING
    "The game's executable, relative to the program directory (either separator); Play starts it")
set(ORVENDAL_GAME_ARGUMENTS "" CACHE STRING "Arguments Play gives the game, a CMake list (one element per argument)")
set(ORVENDAL_LAUNCHER_FILE_NAME "Orvendal.exe" CACHE STRING "The launcher's file name in the program directory")
set(ORVENDAL_LAUNCHER_VERSION "102" CACHE STRING "The launcher's own version in hundredths (102 is 1.02), as launcher_version is published")
set(ORVENDAL_INSTANCE_NAME "" CACHE STRING
    "Name of the single-instance lock and window class; empty: derived from the game name and the update domain")
set(ORVENDAL_BACKGROUND_PNG "" CACHE FILEPATH "Background picture (PNG) replacing the generated one; empty: the generated art")
set(ORVENDAL_ICON_PNG "" CACHE FILEPATH "Program icon (PNG, 256 x 256) replacing the generated one; empty: the generated icon")
set(ORVENDAL_ABOUT_TEXT_FILE "" CACHE FILEPATH "UTF-8 text shown in About before the licences; empty: resources/about/terms.txt")
set(ORVENDAL_PLAYER_FILES "" CACHE STRING
    "Published paths the player may edit, a CMake list: installed when missing, otherwise left alone, never removed")

# Fails configure with a message about setting `name`: the other arguments,
# joined.
function(orvendal_identity_error name)
  # Through ARGV<n>, which keeps the semicolons of a text.
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  message(FATAL_ERROR "${name}: ${text}")
endfunction()

# Text that goes into generated sources and documents: no control
# characters, nothing that ends the raw literals of the generated sources.
function(orvendal_check_plain_text name value)
  foreach(code RANGE 1 31)
    string(ASCII ${code} control)
    string(FIND "${value}" "${control}" at)
    if(NOT at EQUAL -1)
      orvendal_identity_error(${name} "\"${value}\" holds a control character")
    endif()
  endforeach()
  string(FIND "${value}" ")orvendal\"" at)
  if(NOT at EQUAL -1)
    orvendal_identity_error(${name} "\"${value}\" holds the text )orvendal\"")
  endif()
endfunction()

# A path inside the program directory, with backslashes: relative, no empty,
# "." or ".." part, nothing Windows could not name.
function(orvendal_relative_path name value out_var)
  orvendal_check_plain_text(${name} "${value}")
  string(REPLACE "\\" "/" slashed "${value}")
  if(slashed STREQUAL "" OR slashed MATCHES "^/" OR slashed MATCHES "^[A-Za-z]:" OR slashed MATCHES "/$")
    orvendal_identity_error(${name} "\"${value}\" is not a file path relative to the program directory")
  endif()
  string(REPLACE "/" ";" parts "${slashed}")
  foreach(part IN LISTS parts)
    if(part STREQUAL "" OR part STREQUAL "." OR part STREQUAL ".." OR part MATCHES "[<>:\"|?*]" OR part MATCHES "[ .]$")
      orvendal_identity_error(${name} "\"${value}\" has a part (\"${part}\") that is empty, . or .., holds one of "
                                      "<>:\"|?* or ends in a blank or a dot")
    endif()
  endforeach()
  string(REPLACE "/" "\\" backslashed "${slashed}")
  set(${out_var} "${backslashed}" PARENT_SCOPE)
endfunction()

# Reads a PNG file's header: sets <prefix>_WIDTH, _HEIGHT and _FORM (bit
# depth, colour type and interlacing as "8-bit RGBA" and the like), or fails.
function(orvendal_png_header name file prefix)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    orvendal_identity_error(${name} "${file} does not exist")
  endif()
  file(READ "${file}" header LIMIT 29 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452")
    orvendal_identity_error(${name} "${file} is not a PNG file")
  endif()
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  string(SUBSTRING "${header}" 48 2 depth)
  string(SUBSTRING "${header}" 50 2 colour)
  string(SUBSTRING "${header}" 56 2 interlace)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  math(EXPR depth "0x${depth}")
  set(form "${depth}-bit")
  if(colour STREQUAL "06")
    string(APPEND form " RGBA")
  elseif(colour STREQUAL "02")
    string(APPEND form " RGB")
  else()
    string(APPEND form " colour type ${colour}")
  endif()
  if(NOT interlace STREQUAL "00")
    string(APPEND form " interlaced")
  endif()
  set(${prefix}_WIDTH ${width} PARENT_SCOPE)
  set(${prefix}_HEIGHT ${height} PARENT_SCOPE)
  set(${prefix}_FORM "${form}" PARENT_SCOPE)
endfunction()

# --- Names and the game's executable ---
orvendal_check_plain_text(ORVENDAL_GAME_NAME "${ORVENDAL_GAME_NAME}")
string(LENGTH "${ORVENDAL_GAME_NAME}" _length)
if(ORVENDAL_GAME_NAME MATCHES "^ *$" OR _length GREATER 64)
  orvendal_identity_error(ORVENDAL_GAME_NAME "give the game's name, 1 to 64 characters")
endif()
orvendal_check_plain_text(ORVENDAL_PUBLISHER "${ORVENDAL_PUBLISHER}")
if(ORVENDAL_PUBLISHER MATCHES "^ *$")
  orvendal_identity_error(ORVENDAL_PUBLISHER "must not be empty")
endif()
orvendal_relative_path(ORVENDAL_GAME_EXECUTABLE "${ORVENDAL_GAME_EXECUTABLE}" ORVENDAL_GAME_EXECUTABLE_PATH)
foreach(_argument IN LISTS ORVENDAL_GAME_ARGUMENTS)
  orvendal_check_plain_text(ORVENDAL_GAME_ARGUMENTS "${_argument}")
endforeach()
if(ORVENDAL_LAUNCHER_FILE_NAME MATCHES "[/\\]")
  orvendal_identity_error(ORVENDAL_LAUNCHER_FILE_NAME "\"${ORVENDAL_LAUNCHER_FILE_NAME}\" is a path; give a file name")
endif()
orvendal_relative_path(ORVENDAL_LAUNCHER_FILE_NAME "${ORVENDAL_LAUNCHER_FILE_NAME}" _launcher_file)
set(ORVENDAL_PLAYER_FILE_PATHS "")
foreach(_file IN LISTS ORVENDAL_PLAYER_FILES)
  orvendal_relative_path(ORVENDAL_PLAYER_FILES "${_file}" _path)
  list(APPEND ORVENDAL_PLAYER_FILE_PATHS "${_path}")
endforeach()

# --- The launcher's version: hundredths, shown as 1.02 ---
if(NOT ORVENDAL_LAUNCHER_VERSION MATCHES "^[1-9][0-9]*$" OR ORVENDAL_LAUNCHER_VERSION GREATER 2147483647)
  orvendal_identity_error(ORVENDAL_LAUNCHER_VERSION
                          "\"${ORVENDAL_LAUNCHER_VERSION}\" is not a version in hundredths (102 for 1.02)")
endif()
math(EXPR _major "${ORVENDAL_LAUNCHER_VERSION} / 100")
math(EXPR _minor "${ORVENDAL_LAUNCHER_VERSION} % 100")
if(_minor LESS 10)
  set(_minor "0${_minor}")
endif()
set(ORVENDAL_LAUNCHER_VERSION_TEXT "${_major}.${_minor}")

# --- The single-instance name: two games on one computer must not share it ---
if(ORVENDAL_INSTANCE_NAME STREQUAL "")
  # A name-based UUID under the demo game's own, so that the same game and
  # domain always give the same name.
  string(UUID _uuid NAMESPACE 910A5365-6AA9-4332-AC4B-65F133BD73A3
         NAME "${ORVENDAL_GAME_NAME}\n${ORVENDAL_UPDATE_HOST_PREFIX}${ORVENDAL_UPDATE_DOMAIN_SUFFIX}" TYPE SHA1 UPPER)
  set(ORVENDAL_INSTANCE_NAME_VALUE "Launcher{${_uuid}}")
else()
  # It names a lock file and a socket (Linux), a mutex and a window class (Windows).
  string(LENGTH "${ORVENDAL_INSTANCE_NAME}" _length)
  if(NOT ORVENDAL_INSTANCE_NAME MATCHES "^[A-Za-z0-9._{}-]+$" OR _length GREATER 64)
    orvendal_identity_error(ORVENDAL_INSTANCE_NAME "\"${ORVENDAL_INSTANCE_NAME}\": use 1 to 64 of A-Z a-z 0-9 . _ - { }")
  endif()
  set(ORVENDAL_INSTANCE_NAME_VALUE "${ORVENDAL_INSTANCE_NAME}")
endif()
# --- The desktop class: how Linux desktops know the launcher's window ---
# Task bars group windows and find their .desktop entry by it (the X11
# WM_CLASS and the Wayland app id, which must equal the entry's name; the
# entry names it as StartupWMClass): the game's name in lower case, every
# run of characters other than a-z and 0-9 one '-' ("Velquin: Ember Tales"
# is velquin-ember-tales), as scripts/package names the entry.
string(REGEX REPLACE "[<>:\"/\\|?*]" "" ORVENDAL_DESKTOP_CLASS "${ORVENDAL_GAME_NAME}")
string(TOLOWER "${ORVENDAL_DESKTOP_CLASS}" ORVENDAL_DESKTOP_CLASS)
string(REGEX REPLACE "[^a-z0-9]+" "-" ORVENDAL_DESKTOP_CLASS "${ORVENDAL_DESKTOP_CLASS}")
string(REGEX REPLACE "^-+" "" ORVENDAL_DESKTOP_CLASS "${ORVENDAL_DESKTOP_CLASS}")
string(REGEX REPLACE "-+$" "" ORVENDAL_DESKTOP_CLASS "${ORVENDAL_DESKTOP_CLASS}")
if(ORVENDAL_DESKTOP_CLASS STREQUAL "")
  string(SHA256 _hash "${ORVENDAL_GAME_NAME}")
  string(SUBSTRING "${_hash}" 0 8 _hash)
  set(ORVENDAL_DESKTOP_CLASS "game-${_hash}")
endif()
message(STATUS "Game: ${ORVENDAL_GAME_NAME}, launcher ${ORVENDAL_LAUNCHER_FILE_NAME} v${ORVENDAL_LAUNCHER_VERSION_TEXT}, "
               "instance name ${ORVENDAL_INSTANCE_NAME_VALUE}, desktop class ${ORVENDAL_DESKTOP_CLASS}")

# --- Pictures ---
# The background is drawn at the window's width and cut at its height (16:9).
set(ORVENDAL_BACKGROUND_PNG_FILE ${CMAKE_SOURCE_DIR}/resources/png/152_background.png)
if(NOT ORVENDAL_BACKGROUND_PNG STREQUAL "")
  orvendal_png_header(ORVENDAL_BACKGROUND_PNG "${ORVENDAL_BACKGROUND_PNG}" _png)
  math(EXPR _sixteenths "${_png_HEIGHT} * 16")
  math(EXPR _ninths "${_png_WIDTH} * 9")
  if(NOT _png_FORM MATCHES "^8-bit RGBA?$" OR _png_WIDTH LESS 1920 OR _png_WIDTH GREATER 7680
     OR _sixteenths LESS _ninths)
    orvendal_identity_error(ORVENDAL_BACKGROUND_PNG
      "${ORVENDAL_BACKGROUND_PNG} is ${_png_WIDTH} x ${_png_HEIGHT}, ${_png_FORM}; the background must be an "
      "8-bit RGB or RGBA PNG, not interlaced, 1920 to 7680 pixels wide and at least 9/16 of its width high "
      "(the generated one is 1920 x 1280)")
  endif()
  get_filename_component(ORVENDAL_BACKGROUND_PNG_FILE "${ORVENDAL_BACKGROUND_PNG}" ABSOLUTE)
endif()
# Windows keeps the generated icon's hand-drawn small sizes; a deployment's
# icon is one 256-pixel picture that Windows scales down.
set(ORVENDAL_ICON_PNG_FILE ${CMAKE_SOURCE_DIR}/resources/windows/orvendal.png)
set(ORVENDAL_ICON_ICO_FILE ${CMAKE_SOURCE_DIR}/resources/windows/orvendal.ico)
if(NOT ORVENDAL_ICON_PNG STREQUAL "")
  orvendal_png_header(ORVENDAL_ICON_PNG "${ORVENDAL_ICON_PNG}" _png)
  if(NOT _png_FORM STREQUAL "8-bit RGBA" OR NOT _png_WIDTH EQUAL 256 OR NOT _png_HEIGHT EQUAL 256)
    orvendal_identity_error(ORVENDAL_ICON_PNG "${ORVENDAL_ICON_PNG} is ${_png_WIDTH} x ${_png_HEIGHT}, ${_png_FORM}; "
                                              "the icon must be a 256 x 256 8-bit RGBA PNG, not interlaced")
  endif()
  get_filename_component(ORVENDAL_ICON_PNG_FILE "${ORVENDAL_ICON_PNG}" ABSOLUTE)
  set(ORVENDAL_ICON_ICO_FILE "")
endif()

# --- The About text before the licences ---
set(ORVENDAL_ABOUT_TEXT_FILE_PATH ${CMAKE_SOURCE_DIR}/resources/about/terms.txt)
if(NOT ORVENDAL_ABOUT_TEXT_FILE STREQUAL "")
  get_filename_component(ORVENDAL_ABOUT_TEXT_FILE_PATH "${ORVENDAL_ABOUT_TEXT_FILE}" ABSOLUTE)
endif()
if(NOT EXISTS "${ORVENDAL_ABOUT_TEXT_FILE_PATH}" OR IS_DIRECTORY "${ORVENDAL_ABOUT_TEXT_FILE_PATH}")
  orvendal_identity_error(ORVENDAL_ABOUT_TEXT_FILE "${ORVENDAL_ABOUT_TEXT_FILE_PATH} does not exist")
endif()
execute_process(COMMAND iconv -f UTF-8 -t UTF-8 "${ORVENDAL_ABOUT_TEXT_FILE_PATH}"
                RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _rc EQUAL 0)
  orvendal_identity_error(ORVENDAL_ABOUT_TEXT_FILE "${ORVENDAL_ABOUT_TEXT_FILE_PATH} is not UTF-8 text")
endif()
file(READ "${ORVENDAL_ABOUT_TEXT_FILE_PATH}" ORVENDAL_ABOUT_TEXT)
string(REPLACE "\r\n" "\n" ORVENDAL_ABOUT_TEXT "${ORVENDAL_ABOUT_TEXT}")
string(REGEX REPLACE "^\n+" "" ORVENDAL_ABOUT_TEXT "${ORVENDAL_ABOUT_TEXT}")
string(REGEX REPLACE "\n+$" "" ORVENDAL_ABOUT_TEXT "${ORVENDAL_ABOUT_TEXT}")
string(APPEND ORVENDAL_ABOUT_TEXT "\n")
string(FIND "${ORVENDAL_ABOUT_TEXT}" ")orvendal_about\"" _at)
if(NOT _at EQUAL -1)
  orvendal_identity_error(ORVENDAL_ABOUT_TEXT_FILE "${ORVENDAL_ABOUT_TEXT_FILE_PATH} holds the text )orvendal_about\"")
endif()
# The About box shows 90 characters a line before it wraps, which breaks
# the count of lines its scroll bar goes by.
string(REPLACE "\n" ";" _lines "${ORVENDAL_ABOUT_TEXT}")
foreach(_line IN LISTS _lines)
  string(LENGTH "${_line}" _length)
  if(_length GREATER 90)
    message(WARNING "ORVENDAL_ABOUT_TEXT_FILE: a line of ${_length} characters (the About box shows 90 before it "
                    "wraps): ${_line}")
    break()
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${ORVENDAL_ABOUT_TEXT_FILE_PATH} ${ORVENDAL_BACKGROUND_PNG_FILE} ${ORVENDAL_ICON_PNG_FILE})

# --- Generated sources ---
# C++ initialisers of a list: {LR"orvendal(a)orvendal", ...}.
function(orvendal_wide_list out_var)
  set(text "")
  foreach(item IN LISTS ARGN)
    if(NOT text STREQUAL "")
      string(APPEND text ", ")
    endif()
    string(APPEND text "LR\"orvendal(${item})orvendal\"")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
list(LENGTH ORVENDAL_GAME_ARGUMENTS ORVENDAL_GAME_ARGUMENT_COUNT)
orvendal_wide_list(ORVENDAL_GAME_ARGUMENT_ITEMS ${ORVENDAL_GAME_ARGUMENTS})
list(LENGTH ORVENDAL_PLAYER_FILE_PATHS ORVENDAL_PLAYER_FILE_COUNT)
orvendal_wide_list(ORVENDAL_PLAYER_FILE_ITEMS ${ORVENDAL_PLAYER_FILE_PATHS})
# Written through file(WRITE), not configure_file: a value may hold @ signs.
set(_header ${ORVENDAL_GENERATED_DIR}/identity_values.h)
file(READ ${CMAKE_SOURCE_DIR}/cmake/identity_values.h.in _template)
foreach(_name ORVENDAL_LAUNCHER_VERSION ORVENDAL_GAME_NAME ORVENDAL_PUBLISHER ORVENDAL_LAUNCHER_VERSION_TEXT
        ORVENDAL_GAME_EXECUTABLE_PATH ORVENDAL_GAME_ARGUMENT_COUNT ORVENDAL_GAME_ARGUMENT_ITEMS
        ORVENDAL_LAUNCHER_FILE_NAME ORVENDAL_INSTANCE_NAME_VALUE ORVENDAL_DESKTOP_CLASS ORVENDAL_PLAYER_FILE_COUNT
        ORVENDAL_PLAYER_FILE_ITEMS)
  string(REPLACE "@${_name}@" "${${_name}}" _template "${_template}")
endforeach()
file(WRITE ${_header}.tmp "${_template}")
configure_file(${_header}.tmp ${_header} COPYONLY)
set(_terms ${ORVENDAL_GENERATED_DIR}/about_terms.cpp)
file(WRITE ${_terms}.tmp "// Generated by cmake/Identity.cmake from ${ORVENDAL_ABOUT_TEXT_FILE_PATH}.
#include \"settings/about_terms.h\"

namespace orvendal {

std::wstring_view aboutTerms()
{
    return LR\"orvendal_about(${ORVENDAL_ABOUT_TEXT})orvendal_about\";
}

} // namespace orvendal
")
configure_file(${_terms}.tmp ${_terms} COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/identity_values.h.in)

# generated/identity.json: the same values for scripts and packaging.
function(orvendal_json_string out_var value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out_var} "\"${value}\"" PARENT_SCOPE)
endfunction()
function(orvendal_json_list out_var)
  set(items "")
  foreach(item IN LISTS ARGN)
    orvendal_json_string(quoted "${item}")
    list(APPEND items "${quoted}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out_var} "[${joined}]" PARENT_SCOPE)
endfunction()
set(_json "{\n")
foreach(_pair
    "game_name=ORVENDAL_GAME_NAME" "publisher=ORVENDAL_PUBLISHER" "game_executable=ORVENDAL_GAME_EXECUTABLE_PATH"
    "launcher_file_name=ORVENDAL_LAUNCHER_FILE_NAME" "launcher_version_text=ORVENDAL_LAUNCHER_VERSION_TEXT"
    "instance_name=ORVENDAL_INSTANCE_NAME_VALUE" "window_class=ORVENDAL_DESKTOP_CLASS" "background_png=ORVENDAL_BACKGROUND_PNG_FILE"
    "icon_png=ORVENDAL_ICON_PNG_FILE" "icon_ico=ORVENDAL_ICON_ICO_FILE" "about_text_file=ORVENDAL_ABOUT_TEXT_FILE_PATH")
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${_pair}")
  orvendal_json_string(_value "${${CMAKE_MATCH_2}}")
  string(APPEND _json "  \"${CMAKE_MATCH_1}\": ${_value},\n")
endforeach()
orvendal_json_list(_arguments ${ORVENDAL_GAME_ARGUMENTS})
orvendal_json_list(_player_files ${ORVENDAL_PLAYER_FILE_PATHS})
string(APPEND _json "  \"game_arguments\": ${_arguments},\n  \"player_files\": ${_player_files},\n"
                    "  \"launcher_version\": ${ORVENDAL_LAUNCHER_VERSION}\n}\n")
file(WRITE ${ORVENDAL_GENERATED_DIR}/identity.json.tmp "${_json}")
configure_file(${ORVENDAL_GENERATED_DIR}/identity.json.tmp ${ORVENDAL_GENERATED_DIR}/identity.json COPYONLY)
