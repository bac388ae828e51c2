// SPDX-License-Identifier: MIT
#ifndef DORIX_FONT_CONFIG_H
#define DORIX_FONT_CONFIG_H

namespace startup
{

// Loads fontconfig's configuration (FONTCONFIG_FILE, else the system's) and its fonts and makes
// them current, before Qt's font database asks for them. True when it did; otherwise fontconfig
// is left to start as it always does, with its own fallback.
bool loadFontConfiguration();

} // namespace startup

#endif
