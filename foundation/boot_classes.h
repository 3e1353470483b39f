// The fixed class ids of the boot's objects: the one table of them. A boot
// source gives each its id (`_boot-class ID make object! [...]`); start-up
// refuses an id that is not in this table or is given twice, and checks when
// the boot ends that every id of the table was given, so the build's own boot
// (zel-mkboot) stops on any mismatch. The ids are kept in cells and in saved
// data: they never change. Run-time code that knows a boot object by its
// class (the system object, the error catalogue) names it here.
#pragma once

#include <cstdint>

namespace zel::boot_class {

// X(NAME, id, "the source that gives it")
#define ZEL_BOOT_CLASSES(X) \
    X(PARSE_TRACE, 122, "boot/base/parse_trace.zel") \
    X(SYSTEM, 174, "boot/base/system.zel") \
    X(SYSTEM_BUILD, 176, "boot/base/system.zel") \
    X(SYSTEM_GIT, 178, "boot/base/system.zel") \
    X(SYSTEM_CONFIG, 180, "boot/base/system.zel") \
    X(SYSTEM_CATALOG, 182, "boot/base/system.zel") \
    X(SYSTEM_ERRORS, 184, "boot/base/system.zel") \
    X(ERRORS_THROW, 186, "boot/base/system.zel") \
    X(ERRORS_NOTE, 188, "boot/base/system.zel") \
    X(ERRORS_SYNTAX, 190, "boot/base/system.zel") \
    X(ERRORS_SCRIPT, 192, "boot/base/system.zel") \
    X(ERRORS_MATH, 194, "boot/base/system.zel") \
    X(ERRORS_ACCESS, 196, "boot/base/system.zel") \
    X(ERRORS_RESERVED1, 198, "boot/base/system.zel") \
    X(ERRORS_RESERVED2, 200, "boot/base/system.zel") \
    X(ERRORS_USER, 202, "boot/base/system.zel") \
    X(ERRORS_INTERNAL, 204, "boot/base/system.zel") \
    X(SYSTEM_STATE, 206, "boot/base/system.zel") \
    X(SYSTEM_CALLBACKS, 209, "boot/base/system.zel") \
    X(SYSTEM_GC, 212, "boot/base/system.zel") \
    X(SYSTEM_PORTS, 214, "boot/base/system.zel") \
    X(SYSTEM_LOCALE, 216, "boot/base/system.zel") \
    X(SYSTEM_CURRENCIES, 218, "boot/base/system.zel") \
    X(SYSTEM_OPTIONS, 222, "boot/base/system.zel") \
    X(SYSTEM_FLOAT, 224, "boot/base/system.zel") \
    X(SYSTEM_SCRIPT, 229, "boot/base/system.zel") \
    X(SYSTEM_STANDARD, 231, "boot/base/system.zel") \
    X(SYSTEM_HEADER, 233, "boot/base/system.zel") \
    X(SYSTEM_PORT, 243, "boot/base/system.zel") \
    X(SYSTEM_ERROR, 245, "boot/base/system.zel") \
    X(SYSTEM_FILE_INFO, 247, "boot/base/system.zel") \
    X(SYSTEM_URL_PARTS, 250, "boot/base/system.zel") \
    X(SYSTEM_SCHEME, 252, "boot/base/system.zel") \
    X(SYSTEM_LEXER, 254, "boot/base/system.zel") \
    X(CODEC_PNG, 258, "boot/base/codecs.zel") \
    X(CODEC_JPEG, 261, "boot/base/codecs.zel") \
    X(CODEC_BMP, 264, "boot/base/codecs.zel") \
    X(CODEC_GIF, 267, "boot/base/codecs.zel") \
    X(CODEC_TIFF, 270, "boot/base/codecs.zel") \
    X(CODEC_ZELBIN, 273, "boot/base/codecs.zel") \
    X(REACTIVITY_REACTOR, 277, "boot/library/reactivity.zel") \
    X(REACTIVITY_DEEP_REACTOR, 280, "boot/library/reactivity.zel") \
    X(REACTIVITY, 286, "boot/library/reactivity.zel") \
    X(URL_PARSER, 303, "boot/library/url.zel") \
    X(PREPROCESSOR, 309, "boot/library/preprocessor.zel") \
    X(TOOLS, 328, "boot/library/tools.zel") \
    X(TOOLS_OPTIONS, 330, "boot/library/tools.zel") \
    X(TOOLS_DEBUG, 332, "boot/library/tools.zel") \
    X(TOOLS_TRACE, 334, "boot/library/tools.zel") \
    X(TOOLS_PROFILE, 336, "boot/library/tools.zel") \
    X(TOOLS_TRACERS, 345, "boot/library/tools.zel") \
    X(TOOLS_FREE, 354, "boot/library/tools.zel") \
    X(TOOLS_DATA, 358, "boot/library/tools.zel") \
    X(TOOLS_INSPECTOR, 365, "boot/library/tools.zel") \
    X(JSON_DECODER, 373, "boot/library/json.zel") \
    X(JSON_ENCODER, 379, "boot/library/json.zel") \
    X(JSON, 386, "boot/library/json.zel") \
    X(CSV, 393, "boot/library/csv.zel") \
    X(CSV_CODEC, 398, "boot/library/csv.zel") \
    X(RICH_TEXT, 422, "view/rich_text.zel") \
    X(RICH_TEXT_RTD, 424, "view/rich_text.zel") \
    X(FACES_FACE, 444, "view/faces.zel") \
    X(FACES_FONT, 448, "view/faces.zel") \
    X(FACES_PARA, 452, "view/faces.zel") \
    X(FACES_SCROLLER, 455, "view/faces.zel") \
    X(FACES_VIEW, 458, "view/faces.zel") \
    X(FACES_METRICS, 460, "view/faces.zel") \
    X(FACES_FONTS, 462, "view/faces.zel") \
    X(TUI_HELPERS, 467, "terminal/tui_helpers.zel") \
    X(BACKEND_PLATFORM, 477, "terminal/backend.zel") \
    X(VID, 484, "view/vid.zel") \
    X(VID_GUI_RULES, 486, "view/vid.zel") \
    X(VID_PROCESSORS, 488, "view/vid.zel") \
    X(VID_OPTS_PROTO, 495, "view/vid.zel") \
    X(COMPLETE_ZEL_COMPLETE_CTX, 549, "console/complete.zel") \
    X(HELP_CTX, 557, "console/help.zel") \
    X(HELP_FUNC_SPEC_CTX, 579, "console/help.zel") \
    X(HELP_FUNC_SPEC, 581, "console/help.zel") \
    X(CONSOLE, 600, "console/console.zel") \
    X(SETTINGS_CLI_CONSOLE_CTX, 619, "console/settings.zel") \
    X(SETTINGS, 621, "console/settings.zel")

enum Id : int32_t {
#define ZEL_BOOT_CLASS_ID(name, id, source) name = id,
    ZEL_BOOT_CLASSES(ZEL_BOOT_CLASS_ID)
#undef ZEL_BOOT_CLASS_ID
};

inline constexpr int32_t ALL[] = {
#define ZEL_BOOT_CLASS_ENTRY(name, id, source) id,
    ZEL_BOOT_CLASSES(ZEL_BOOT_CLASS_ENTRY)
#undef ZEL_BOOT_CLASS_ENTRY
};
constexpr int COUNT = int(sizeof ALL / sizeof ALL[0]);

// Ascending, hence each once; below the ids objects made later count from.
constexpr bool ascending() {
    for (int i = 1; i < COUNT; i++)
        if (ALL[i] <= ALL[i - 1]) return false;
    return ALL[0] > 1 && ALL[COUNT - 1] < 1000000;
}
static_assert(ascending(), "boot class ids are listed in ascending order, each once");

constexpr bool known(int32_t id) {
    for (int32_t given : ALL)
        if (given == id) return true;
    return false;
}

// The error categories' objects follow one another two ids apart, in the
// order of the categories, as the error catalogue reads them.
static_assert(ERRORS_THROW + 2 == ERRORS_NOTE && ERRORS_NOTE + 2 == ERRORS_SYNTAX && ERRORS_SYNTAX + 2 == ERRORS_SCRIPT &&
              ERRORS_SCRIPT + 2 == ERRORS_MATH && ERRORS_MATH + 2 == ERRORS_ACCESS &&
              ERRORS_ACCESS + 2 == ERRORS_RESERVED1 && ERRORS_RESERVED1 + 2 == ERRORS_RESERVED2 &&
              ERRORS_RESERVED2 + 2 == ERRORS_USER && ERRORS_USER + 2 == ERRORS_INTERNAL);

}  // namespace zel::boot_class
