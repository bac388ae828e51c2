// SPDX-License-Identifier: MIT
#include "font_config.h"

#include <fontconfig/fontconfig.h>

namespace startup
{

// fontconfig's own start (FcInit, which Qt calls) also parses every file of its template folder
// (conf.avail) without applying any of them, only so that fc-conflist can describe them; on an
// ARM926 that took more than the rest of the font set-up. The configuration made current here is
// the one fontconfig would have loaded and applies the same rules to the same fonts, without that
// walk; FcInit then finds it and does nothing more.
bool loadFontConfiguration()
{
    FcConfig *config = FcConfigCreate();
    if (!config)
        return false;
    // No name: FONTCONFIG_FILE, else the system's fonts.conf, as fontconfig's own start reads.
    if (!FcConfigParseAndLoad(config, nullptr, FcTrue) || !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return false;
    }
    if (!FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return false;
    }
    // fontconfig since 2.13.91 holds the current configuration by a reference of its own; an
    // older one takes this one over, and it must not be dropped there.
    if (FcGetVersion() >= 21391)
        FcConfigDestroy(config);
    return true;
}

} // namespace startup
