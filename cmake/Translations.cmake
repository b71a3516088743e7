# The translations: resources/locale/orvendal.pot lists every text the player
# sees, each LANG.po beside it translates them. A converter of our own turns
# them into C++ at build time, so the launcher reads no file for its texts and
# neither the build machine nor the player's needs gettext.
file(GLOB ORVENDAL_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/locale/*.po)
set(ORVENDAL_POT_FILE ${CMAKE_SOURCE_DIR}/resources/locale/orvendal.pot)
add_custom_command(
  OUTPUT ${ORVENDAL_GENERATED_DIR}/translations.cpp
  COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/po_catalogue.py ${ORVENDAL_GENERATED_DIR}/translations.cpp
          ${ORVENDAL_POT_FILE} ${ORVENDAL_PO_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/po_catalogue.py ${ORVENDAL_POT_FILE} ${ORVENDAL_PO_FILES}
  COMMENT "Compiling the translations"
  VERBATIM)
