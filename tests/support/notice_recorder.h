// Captures every notice the library shows while the recorder lives.
#pragma once

#include <string>
#include <vector>

#include "platform/notice.h"

class NoticeRecorder {
public:
    explicit NoticeRecorder(int result = IDOK);
    ~NoticeRecorder();
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    const std::vector<Notice>& notices() const { return seen; }
    size_t count() const { return seen.size(); }
    const Notice& last() const { return seen.back(); }
    // Texts only, for compact assertions.
    std::vector<std::string> texts() const;
    void clear() { seen.clear(); }

private:
    std::vector<Notice> seen;
    NoticeHandler previous;
};
