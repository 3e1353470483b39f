// What the owner of a block is told when the block changes, where C++
// checks what Zel code cannot: the stacks a handler's call leaves. (The
// events each modifier tells, what each handler leaves and a hash! changed
// by each handler under each modifier: tests/cases/block_notify.cases.)
#include "tests/support/owner_handlers.h"

namespace zel::test {
namespace {

class BlockNotify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        define_owner_handlers();
        define_changing_handler("grow", "append head target 'g");
    }
};

// The handler runs in a call of its own: the modifier's caller finds the
// stacks as they were.
TEST_F(BlockNotify, AHandlerRunsInACallOfItsOwn) {
    expect_results({
        {"busy: false o: make object! [b: [1 2 3] on-deep-change*: :grow] append o/b 4 sort/reverse o/b 1 + 1", "2"},
        {"events: [] o: make object! [b: [1 2 3] on-deep-change*: :tell] take o/b length? events", "2"},
    }, eval_checking_stacks);
}

}  // namespace
}  // namespace zel::test
