// Standard output and standard error on their handles, as UTF-16 to a console.
#include "platform/win32/console_output.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace platform::win32 {
namespace {

// Large enough that the longest listing takes a few hundred writes, not millions.
constexpr std::size_t Capacity = std::size_t{64} << 10;
// Windows before 8 gives a console write a heap of 64 KiB; pieces of this many UTF-16
// units stay well inside it.
constexpr std::size_t ConsolePiece = 8192;

// How many bytes at the end of `data` start a UTF-8 sequence that the next write completes.
std::size_t UnfinishedSequence(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

HandleOutput::HandleOutput(HANDLE handle)
    : handle_(handle), buffer_(std::make_unique<char[]>(Capacity)) {
  DWORD mode = 0;
  console_ =
      handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode) != 0;
  setp(buffer_.get(), buffer_.get() + Capacity);
}

HandleOutput::~HandleOutput() {
  // What is left is a sequence that never got its end: the console shows it as the
  // replacement sign, a file keeps the bytes.
  if (Drain() && pptr() != pbase()) {
    if (console_) WriteToConsole(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    else WriteBytes(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  }
}

HandleOutput::int_type HandleOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int HandleOutput::sync() { return Drain() ? 0 : -1; }

bool HandleOutput::Drain() {
  if (failed_) return false;
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  const std::size_t kept = console_ ? UnfinishedSequence(pbase(), size) : 0;
  if (size > kept) {
    const bool written =
        console_ ? WriteToConsole(pbase(), size - kept) : WriteBytes(pbase(), size - kept);
    if (!written) {
      failed_ = true;
      // A pipe whose reader closed it: ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED
      // under wine, ERROR_BROKEN_PIPE for some pipes of either.
      const DWORD error = GetLastError();
      readerGone_ =
          error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_BROKEN_PIPE;
      return false;
    }
  }
  std::memmove(buffer_.get(), pbase() + (size - kept), kept);
  setp(buffer_.get(), buffer_.get() + Capacity);
  pbump(static_cast<int>(kept));
  return true;
}

bool HandleOutput::WriteBytes(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

bool HandleOutput::WriteToConsole(const char* data, std::size_t size) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
  if (length <= 0) return false;
  wide_.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), wide_.data(), length);
  const wchar_t* next = wide_.data();
  std::size_t left = wide_.size();
  while (left > 0) {
    std::size_t piece = std::min(left, ConsolePiece);
    // A surrogate pair stays whole.
    if (piece < left && IS_HIGH_SURROGATE(next[piece - 1])) --piece;
    DWORD written = 0;
    if (!WriteConsoleW(handle_, next, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
      return false;
    next += written;
    left -= written;
  }
  return true;
}

StandardOutputs::StandardOutputs()
    : out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      err_(GetStdHandle(STD_ERROR_HANDLE)),
      previousOut_(std::cout.rdbuf(&out_)),
      previousErr_(std::cerr.rdbuf(&err_)) {
  std::cerr.tie(&std::cout);
  std::cerr.setf(std::ios::unitbuf);
}

StandardOutputs::~StandardOutputs() {
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(previousOut_);
  std::cerr.rdbuf(previousErr_);
}

}  // namespace platform::win32
