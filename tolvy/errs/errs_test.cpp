#include "tolvy/errs/errs.hpp"

#include <gtest/gtest.h>

namespace tolvy::errs {
namespace {

TEST(ErrsTest, EveryConstructorPrintsItsKindAndMessage) {
  const base::Error cause = base::NewError("bad id");
  struct row {
    base::Error err;
    std::string want;
  };
  const row rows[] = {
      {NewInvalidWindowCallErrorf("no window %s", "found"), "Invalid window call: no window found"},
      {WrapInvalidWindowCallErrorf(cause, "no window found"), "Invalid window call: no window found: bad id"},
      {NewInvalidApplicationCallErrorf("unknown method %d", 7), "Invalid application call: unknown method 7"},
      {NewInvalidBrowserCallErrorf("m"), "Invalid browser call: m"},
      {WrapInvalidBrowserCallErrorf(cause, "m"), "Invalid browser call: m: bad id"},
      {NewInvalidClipboardCallErrorf("m"), "Invalid clipboard call: m"},
      {NewInvalidScreensCallErrorf("m"), "Invalid screens call: m"},
      {WrapInvalidScreensCallErrorf(cause, "m"), "Invalid screens call: m: bad id"},
      {NewInvalidDialogCallErrorf("m"), "Invalid dialog call: m"},
      {WrapInvalidDialogCallErrorf(cause, "m"), "Invalid dialog call: m: bad id"},
      {NewInvalidContextMenuCallErrorf("m"), "Invalid context menu call: m"},
      {WrapInvalidContextMenuCallErrorf(cause, "m"), "Invalid context menu call: m: bad id"},
      {NewInvalidEventsCallErrorf("m"), "Invalid events call: m"},
      {WrapInvalidEventsCallErrorf(cause, "m"), "Invalid events call: m: bad id"},
      {NewInvalidSystemCallErrorf("m"), "Invalid system call: m"},
      {NewInvalidIOSCallErrorf("m"), "Invalid iOS call: m"},
      {NewInvalidAndroidCallErrorf("m"), "Invalid Android call: m"},
      {NewInvalidBindingCallErrorf("ambiguous call id: %s", "a1"), "Invalid binding call: ambiguous call id: a1"},
      {WrapInvalidBindingCallErrorf(cause, "m"), "Invalid binding call: m: bad id"},
      {NewBindingCallFailedErrorf("m"), "Binding call failed: m"},
      {WrapBindingCallFailedErrorf(cause, "m"), "Binding call failed: m: bad id"},
      {NewInvalidRuntimeCallErrorf("missing object value"), "Invalid runtime call: missing object value"},
      {WrapInvalidRuntimeCallErrorf(cause, "m"), "Invalid runtime call: m: bad id"},
  };
  for (const row& r : rows) EXPECT_EQ(r.err.Message(), r.want);
}

TEST(ErrsTest, WrapWithoutCauseIsNoError) {
  EXPECT_FALSE(WrapInvalidRuntimeCallErrorf(nullptr, "anything %d", 1));
  EXPECT_FALSE(WrapBindingCallFailedErrorf(nullptr, "anything"));
}

TEST(ErrsTest, TheRecordKeepsItsPartsAndMatchingSeesTheCause) {
  const base::Error cause = base::NewError("bad id");
  const base::Error err = WrapInvalidDialogCallErrorf(cause, "error parsing %s", "dialog options");
  EXPECT_TRUE(base::Is(err, cause));
  const auto* record = base::As<tolvyError>(err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Msg(), "error parsing dialog options");
  EXPECT_EQ(record->ErrorType(), kInvalidDialogCall);
  EXPECT_EQ(record->Cause(), cause);
  EXPECT_EQ(KindOf(base::Errorf("outer: %w", err)), kInvalidDialogCall);
  EXPECT_EQ(KindOf(cause), ErrorType{});
}

}  // namespace
}  // namespace tolvy::errs
