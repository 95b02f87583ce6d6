// The notice count: every notice asked for counts, whether a handler takes it or a backend
// shows it.
#include <gtest/gtest.h>

#include "platform/notice.h"
#include "support/notice_recorder.h"
#include "support/wasm_skip.h"

namespace {

TEST(NoticeCount, CountsEveryNoticeAskedFor) {
    QUARROW_SKIP_IN_WASM("redirected descriptors (stderr captured)");
    const unsigned before = NoticeCount();
    {
        NoticeRecorder recorder;
        MessageBox(nullptr, "first", "Object ID TEST", MB_OK);
        MessageBox(nullptr, "second", "Object ID TEST", MB_OK | MB_ICONHAND);
        EXPECT_EQ(recorder.count(), 2u);
    }
    EXPECT_EQ(NoticeCount(), before + 2);
    // Without a handler the notice goes to stderr and counts all the same.
    SetNoticeBackend(NoticeBackend::Stderr);
    testing::internal::CaptureStderr();
    MessageBox(nullptr, "third", "Object ID TEST", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Object ID TEST: third\n");
    SetNoticeBackend(NoticeBackend::Automatic);
    EXPECT_EQ(NoticeCount(), before + 3);
}

}  // namespace
