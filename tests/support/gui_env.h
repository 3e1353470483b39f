// The start and end every test of the widgets and the event loop shares:
// no widgets and no screen left by the test before, the test's own fake
// terminal, and at the end the terminal put back out of GUI mode with no
// input pending and no device, so that the next test starts clean.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen.h"
#include "terminal/tty.h"
#include "terminal/widgets.h"
#include "tests/support/eval_env.h"

namespace zel::test {

class GuiTest : public ::testing::Test {
public:
    void TearDown() override {
        gui::reset();
        screen::release();
        tty::leave_gui_mode();
        tty::reset_input();
        tty::set_device(nullptr);
    }

    // The value of the code, molded ("error category/id" for an error).
    static std::string eval(const std::string& code) { return test::eval(code); }

protected:
    // The back-end started afresh on the fake terminal.
    static void start_gui(const tty::Device* device) {
        gui::reset();
        gui::init();
        screen::release();
        tty::set_device(device);
    }
};

}  // namespace zel::test
