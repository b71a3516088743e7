# The Windows code page identifier of a code page named as iconv names it,
# for the Windows launcher, which reads published paths and documents with
# MultiByteToWideChar under that identifier whatever the player's system
# code page is. Only names whose iconv table and Windows table agree on every
# byte sequence iconv can write are listed (checked against Wine's tables):
# where they differ (KOI8-U, ISO-8859-7 and -8, CP864, JOHAB, MACINTOSH), the
# publisher and a Windows launcher would spell some names differently.
#
#   orvendal_windows_code_page(NAME OUT_VAR)
#
# sets OUT_VAR to the identifier, or to 0 for a name Windows has no code page
# for. Letter case does not count, as in iconv.

set(_orvendal_windows_code_pages
  # The Windows ANSI code pages.
  WINDOWS-1250=1250 CP1250=1250 MS-EE=1250
  WINDOWS-1251=1251 CP1251=1251 MS-CYRL=1251
  WINDOWS-1252=1252 CP1252=1252 MS-ANSI=1252
  WINDOWS-1253=1253 CP1253=1253 MS-GREEK=1253
  WINDOWS-1254=1254 CP1254=1254 MS-TURK=1254
  WINDOWS-1255=1255 CP1255=1255 MS-HEBR=1255
  WINDOWS-1256=1256 CP1256=1256 MS-ARAB=1256
  WINDOWS-1257=1257 CP1257=1257
  WINDOWS-1258=1258 CP1258=1258
  WINDOWS-874=874 CP874=874
  CP932=932 WINDOWS-31J=932 MS932=932
  CP936=936 WINDOWS-936=936 MS936=936 GBK=936
  CP949=949 UHC=949 MSCP949=949
  CP950=950 BIG5=950
  # OEM code pages.
  CP437=437 IBM437=437 CP737=737 CP775=775 IBM775=775 CP850=850 IBM850=850 CP852=852 IBM852=852
  CP855=855 IBM855=855 CP857=857 IBM857=857 CP860=860 IBM860=860 CP861=861 IBM861=861 CP862=862 IBM862=862
  CP863=863 IBM863=863 CP865=865 IBM865=865 CP866=866 IBM866=866 CP869=869 IBM869=869
  # ISO 8859 and others.
  ISO-8859-1=28591 ISO8859-1=28591 ISO_8859-1=28591
  ISO-8859-2=28592 ISO8859-2=28592 ISO_8859-2=28592
  ISO-8859-3=28593 ISO8859-3=28593 ISO_8859-3=28593
  ISO-8859-4=28594 ISO8859-4=28594 ISO_8859-4=28594
  ISO-8859-5=28595 ISO8859-5=28595 ISO_8859-5=28595
  ISO-8859-6=28596 ISO8859-6=28596 ISO_8859-6=28596
  ISO-8859-9=28599 ISO8859-9=28599 ISO_8859-9=28599
  ISO-8859-13=28603 ISO8859-13=28603
  ISO-8859-15=28605 ISO8859-15=28605 ISO_8859-15=28605
  KOI8-R=20866 KOI8R=20866
  US-ASCII=20127 ASCII=20127
  UTF-8=65001 UTF8=65001)

function(orvendal_windows_code_page name out_var)
  string(TOUPPER "${name}" _upper)
  set(_identifier 0)
  foreach(_entry IN LISTS _orvendal_windows_code_pages)
    string(REPLACE "=" ";" _pair "${_entry}")
    list(GET _pair 0 _listed)
    if(_listed STREQUAL _upper)
      list(GET _pair 1 _identifier)
      break()
    endif()
  endforeach()
  set(${out_var} ${_identifier} PARENT_SCOPE)
endfunction()
