// The instance guard on Windows: a named mutex, and the first launcher's
// window found by its class.

#include "platform/gui/native_window.h"
#include "platform/instance_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace orvendal {
namespace {

using platform::InstanceGuard;
using platform::InstanceLockResult;

// A name of this test's own, apart from any launcher the session runs.
constexpr std::wstring_view guardName = L"OrvendalTestGuard{6C1D0F5B-7C44-4E55-9D0B-2F1A3E4C5B6D}";

TEST(InstanceGuardWindows, SecondLockIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<InstanceGuard>("", guardName);
    ASSERT_EQ(first->lock(), InstanceLockResult::Acquired);
    EXPECT_TRUE(first->listen([] {}));
    InstanceGuard second("", guardName);
    EXPECT_EQ(second.lock(), InstanceLockResult::HeldElsewhere);

    // The system drops the mutex with its last handle.
    first.reset();
    InstanceGuard third("", guardName);
    EXPECT_EQ(third.lock(), InstanceLockResult::Acquired);
}

TEST(InstanceGuardWindows, SecondStartFindsTheWindowByItsClassAndRestoresIt)
{
    InstanceGuard first("", guardName);
    ASSERT_EQ(first.lock(), InstanceLockResult::Acquired);
    InstanceGuard second("", guardName);

    // No window of that class yet: a launcher still starting, which the user
    // is told to close.
    EXPECT_FALSE(second.activateRunningInstance());

    platform::NativeWindow window(platform::NativeWindowOptions{"Guarded", "OrvendalTestGuard{6C1D0F5B-7C44-4E55-9D0B-2F1A3E4C5B6D}",
                                                                10, 10, 200, 100, true});
    HWND handle = ::FindWindowW(guardName.data(), nullptr);
    ASSERT_NE(handle, nullptr);
    ::ShowWindow(handle, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(handle));
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_FALSE(::IsIconic(handle));
    EXPECT_TRUE(::IsWindowVisible(handle));
}

} // namespace
} // namespace orvendal
