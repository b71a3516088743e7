#pragma once
// The launcher version built into an executable, as bytes the publisher can
// find in the file: the prefix, the version in hundredths and a semicolon
// ("ORVENDAL-LAUNCHER-VERSION=102;"). Every launcher holds it (defined in
// settings/about_text.cpp; debugging information may repeat it);
// `orvendal-publish version --launcher FILE` reads it.

#define ORVENDAL_LAUNCHER_VERSION_MARKER_PREFIX "ORVENDAL-LAUNCHER-VERSION="
#define ORVENDAL_LAUNCHER_VERSION_MARKER_END ";"
