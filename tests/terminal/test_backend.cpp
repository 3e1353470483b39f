// The back-end object's native side: the screen face follows the
// terminal's size through the size hook, windows or not.
#include <gtest/gtest.h>

#include "terminal/face_users.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/eval_env.h"

namespace backend_tests {

using namespace zel;

int32_t g_columns = 120, g_rows = 40;

const tty::Device SIZED_TERMINAL = {
    [] { return true; },
    [] { return true; },
    [] {},
    [](int32_t& c, int32_t& r) {
        c = g_columns;
        r = g_rows;
        return g_columns > 0;
    },
    [](const char*, size_t) {},
    [](uint8_t*, size_t) { return size_t(0); },
    [](int) {},
    [] { return int64_t(0); },
    [] { return true; },
};

TEST(Backend, TheScreenFaceFollowsTheTerminalsSize) {
    tty::set_device(&SIZED_TERMINAL);
    struct Case {
        int32_t columns, rows;
        const char* size;
    };
    for (const Case& c : {Case{120, 40, "120x40"}, Case{30, 7, "30x7"}, Case{0, 0, "80x24"}}) {
        g_columns = c.columns;
        g_rows = c.rows;
        tty::apply_size();
        EXPECT_EQ(test::eval("system/view/screens/1/size"), c.size) << c.columns;
        EXPECT_EQ(test::eval("system/view/platform/get-screen-size 0"), c.size) << c.columns;
    }
    // Without a screen face there is nothing to set.
    EXPECT_EQ(test::eval("s: system/view/screens system/view/screens: copy [] "), "[]");
    tty::apply_size();
    EXPECT_EQ(test::eval("system/view/screens: s s/1/size"), "80x24");
    tty::set_device(nullptr);
}

// An actor that runs while a face's widget is being made (its `create`, or
// the `focus` its new widget takes) may show the window again, which reaches
// the very face still without a state: it keeps one widget, destroyed with
// its window.
TEST(Backend, AFaceShownAgainWhileItsWidgetIsMadeKeepsOneWidget) {
    tty::set_device(&SIZED_TERMINAL);
    const char* const cases[] = {
        "view/no-wait [f: field on-focus [face/parent/selected: face] text \"t\"]",
        "view/no-wait [text \"t\" f: field on-create [face/parent/selected: none]]",
        "view/no-wait [text \"t\" f: field on-create [show face/parent]]",
    };
    for (const char* code : cases) {
        EXPECT_EQ(test::eval(code + std::string(" length? system/view/screens/1/pane")), "1") << code;
        EXPECT_EQ(gui::live_widgets(), 3) << code;
        test::eval("unview/all");
        EXPECT_EQ(gui::live_widgets(), 0) << code;
    }
    tty::leave_gui_mode();
    tty::set_device(nullptr);
}

// With auto-sync off a face removed from its pane keeps its widget until a
// show; closing the window before that destroys those widgets too.
TEST(Backend, ClosingAWindowDestroysTheWidgetsOfFacesRemovedWithoutAShow) {
    tty::set_device(&SIZED_TERMINAL);
    const char* const cases[] = {
        "clear w/pane",
        "clear p/pane",
        "remove find w/pane p",
        "w/pane: copy []",
    };
    for (const char* change : cases) {
        test::eval("w: view/no-wait [text \"a\" field \"b\" p: panel [text \"c\" button \"d\"]]");
        EXPECT_EQ(gui::live_widgets(), 6) << change;
        test::eval(std::string("system/view/auto-sync?: off ") + change);
        test::eval("unview system/view/auto-sync?: on");
        EXPECT_EQ(gui::live_widgets(), 0) << change;
        EXPECT_EQ(test::eval("length? system/view/screens/1/pane"), "0") << change;
    }
    tty::leave_gui_mode();
    tty::set_device(nullptr);
}

// Removing the faces of a pane, one at a time or all at once, synced or
// not: every widget under it goes, the rest stay (bench/gui_remove.sh
// measures the cost for thousands).
TEST(Backend, RemovingTheFacesOfAPaneLeavesNoWidgetBehind) {
    tty::set_device(&SIZED_TERMINAL);
    struct Case {
        const char* change;
        int32_t left;  // the window, its text and the panel
    };
    const Case cases[] = {
        {"clear p/pane", 3},
        {"remove find w/pane p", 2},
        {"while [not empty? p/pane] [remove back tail p/pane]", 3},
        {"system/view/auto-sync?: off clear p/pane show w system/view/auto-sync?: on", 3},
        {"system/view/auto-sync?: off remove find w/pane p show w system/view/auto-sync?: on", 2},
        {"system/view/auto-sync?: off r: p/pane/2 clear p/pane append w/pane r clear r/pane show w "
         "system/view/auto-sync?: on",
         4},
    };
    test::eval("items: copy [] repeat n 6 [append items compose [text (form n)]]");
    for (const Case& c : cases) {
        test::eval("w: view/no-wait compose/deep [text \"a\" p: panel [text \"b\" panel [(items)] (items)]]");
        EXPECT_EQ(gui::live_widgets(), 17) << c.change;
        test::eval(c.change);
        EXPECT_EQ(gui::live_widgets(), c.left) << c.change;
        test::eval("unview");
        EXPECT_EQ(gui::live_widgets(), 0) << c.change;
    }
    tty::leave_gui_mode();
    tty::set_device(nullptr);
}

// Faces sharing one font join its block of users once each, however the
// block and the pane were changed before: by the back-end's removals, by a
// script's own edits of the block, or with a face the block held already.
TEST(Backend, FacesSharingAFontJoinItsUsersOnce) {
    tty::set_device(&SIZED_TERMINAL);
    struct Case {
        const char* change;  // run with 40 faces shown
        const char* count;   // then the times fnt/parent holds faces/1
    };
    const Case cases[] = {
        {"", "1"},
        {"remove p/pane remove back tail p/pane insert p/pane faces/1 append p/pane last faces", "1"},
        {"clear p/pane append p/pane faces", "1"},
        {"remove find/same head fnt/parent faces/1 remove p/pane append p/pane faces/1", "1"},
        {"remove p/pane append head fnt/parent faces/1 append p/pane faces/1", "1"},
        {"remove p/pane loop 2 [append head fnt/parent faces/1] append p/pane faces/1", "2"},
        {"unview w: view/no-wait [text \"a\" p: panel []] append p/pane faces", "1"},
    };
    // Every face of the pane in both blocks once, but faces/1 in the font's
    // as often as asked; nothing else in them.
    const char* const check =
        "ok: true foreach b reduce [head fnt/parent head pa/parent] ["
        "  foreach f p/pane [if (either all [same? f faces/1 same? b head fnt/parent] [n] [1]) <> "
        "    length? collect [foreach g b [if same? f g [keep 1]]] [ok: false]]"
        "  foreach g b [unless find/same p/pane g [ok: false]]"
        "] ok";
    for (const Case& c : cases) {
        test::eval("fnt: make font! [size: 10] pa: make para! [align: 'left]"
                   "w: view/no-wait [text \"a\" p: panel []]"
                   "faces: copy [] repeat i 40 [append faces make face! [type: 'text text: form i size: 4x1 "
                   "  offset: as-pair 0 i font: fnt para: pa]]"
                   "append p/pane faces");
        EXPECT_EQ(test::eval("length? head fnt/parent"), "40") << c.change;
        EXPECT_GE(gui::users::index_count(), 2u) << c.change;
        test::eval(c.change);
        test::eval(std::string("n: ") + c.count);
        EXPECT_EQ(test::eval("length? p/pane"), "40") << c.change;
        EXPECT_EQ(test::eval(check), "true") << c.change << "\n" << test::eval("mold/flat head fnt/parent");
        test::eval("unview");
    }
    tty::leave_gui_mode();
    tty::set_device(nullptr);
}

}  // namespace backend_tests

namespace backend_tests {

// The faces sharing a font and a para are listed in their `parent` blocks;
// each face destroyed leaves them, in whatever order they go, also after a
// script reordered a block (the places the widgets keep are then stale) or
// took a face out of it itself.
TEST(Backend, DestroyedFacesLeaveTheirFontsAndParas) {
    tty::set_device(&SIZED_TERMINAL);
    struct Case {
        const char* change;
        int32_t left;  // faces still in the pane
    };
    const Case cases[] = {
        {"while [not empty? p/pane] [remove back tail p/pane]", 0},
        {"while [not empty? p/pane] [remove p/pane]", 0},
        {"remove at p/pane 3 remove at p/pane 5 remove p/pane", 5},
        {"remove p/pane reverse head fnt/parent sort/compare head pa/parent func [a b] [a/text > b/text] "
         "remove at p/pane 2 remove back tail p/pane remove p/pane",
         4},
        {"remove p/pane remove find/same head fnt/parent p/pane/3 remove at p/pane 3 remove at p/pane 2", 5},
        {"clear p/pane", 0},
    };
    // Every face of the pane in both blocks once, and nothing else.
    const char* const check =
        "ok: true foreach b reduce [head fnt/parent head pa/parent] ["
        "  foreach f p/pane [if 1 <> length? collect [foreach g b [if same? f g [keep 1]]] [ok: false]]"
        "  foreach g b [unless find/same p/pane g [ok: false]]"
        "] ok";
    for (const Case& c : cases) {
        test::eval("fnt: make font! [size: 10] pa: make para! [align: 'left]"
                   "w: view/no-wait [text \"a\" p: panel []]"
                   "faces: copy [] repeat i 8 [append faces make face! [type: 'text text: form i size: 4x1 "
                   "  offset: as-pair 0 i font: fnt para: pa]]"
                   "append p/pane faces");
        EXPECT_EQ(test::eval("length? head fnt/parent"), "8") << c.change;
        test::eval(c.change);
        EXPECT_EQ(test::eval("length? p/pane"), std::to_string(c.left)) << c.change;
        EXPECT_EQ(test::eval(check), "true") << c.change << "\n" << test::eval("mold head fnt/parent");
        // A face removed before stays out when another goes.
        test::eval("unview");
        EXPECT_EQ(test::eval("length? head fnt/parent"), "0") << c.change;
        EXPECT_EQ(test::eval("length? head pa/parent"), "0") << c.change;
    }
    tty::leave_gui_mode();
    tty::set_device(nullptr);
}

}  // namespace backend_tests
