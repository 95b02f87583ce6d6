/*
 * Swaps in a notice handler that stores every notice and answers with one fixed result, then
 * reinstates the previous handler on destruction.
 */
#include "support/notice_recorder.h"

NoticeRecorder::NoticeRecorder(int result) {
    previous = SetNoticeHandler([this, result](const Notice& notice) {
        seen.push_back(notice);
        return result;
    });
}

NoticeRecorder::~NoticeRecorder() { SetNoticeHandler(previous); }

std::vector<std::string> NoticeRecorder::texts() const {
    std::vector<std::string> out;
    for (const auto& notice : seen) out.push_back(notice.text);
    return out;
}
