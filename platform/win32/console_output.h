// Standard output and standard error of a console program, written straight to their
// handles: a console gets the text as UTF-16 (WriteConsoleW), so that it shows the letters
// whatever its code page; a file, a pipe or NUL gets the UTF-8 bytes themselves, as the
// Linux program writes them. Both are buffered: the C runtime leaves a stream to a
// character device (NUL, a console) unbuffered and writes it one byte at a time.
#pragma once

#include <windows.h>

#include <memory>
#include <streambuf>
#include <string>

namespace platform::win32 {

// A stream buffer over one handle. It writes when it is full and when it is flushed; a
// write that fails makes the stream bad (its overflow and sync fail), as stdio's does.
class HandleOutput : public std::streambuf {
 public:
  explicit HandleOutput(HANDLE handle);
  ~HandleOutput() override;
  HandleOutput(const HandleOutput&) = delete;
  HandleOutput& operator=(const HandleOutput&) = delete;

  bool IsConsole() const { return console_; }
  // Whether a write failed because the handle is a pipe whose reader closed it.
  bool ReaderGone() const { return readerGone_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the buffer out and empties it; false when the handle refused the text. A UTF-8
  // sequence cut by the buffer's end stays for the next write to a console.
  bool Drain();
  bool WriteBytes(const char* data, std::size_t size);
  bool WriteToConsole(const char* data, std::size_t size);

  HANDLE handle_;
  bool console_;
  bool failed_ = false;
  bool readerGone_ = false;
  std::unique_ptr<char[]> buffer_;
  std::wstring wide_;  // the console's UTF-16, kept between writes
};

// While it lives, std::cout and std::cerr write through HandleOutput buffers over the
// process's standard output and standard error; standard error stays unbuffered and tied
// to standard output, so that whatever went to standard output before a message is out
// before the message. At its end both are flushed and get their previous buffers back.
class StandardOutputs {
 public:
  StandardOutputs();
  ~StandardOutputs();
  StandardOutputs(const StandardOutputs&) = delete;
  StandardOutputs& operator=(const StandardOutputs&) = delete;

  // Whether standard output failed because its reader closed the pipe.
  bool OutputReaderGone() const { return out_.ReaderGone(); }

 private:
  HandleOutput out_;
  HandleOutput err_;
  std::streambuf* previousOut_;
  std::streambuf* previousErr_;
};

}  // namespace platform::win32
