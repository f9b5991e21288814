// Run-time errors of the program. Range, I/O and conversion failures are
// thrown as these types and caught in one place, the event loop's error box.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

class EKavError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An index outside the bounds of a grid, table or record.
class ERangeError : public EKavError {
public:
  using EKavError::EKavError;
};

// A file that cannot be opened, read, written, or whose contents are broken.
class EInOutError : public EKavError {
public:
  using EKavError::EKavError;
};

// A text that is not the number or value it should be.
class EConvertError : public EKavError {
public:
  using EKavError::EKavError;
};

// Throws ERangeError unless Lo <= Index <= Hi. What names the table.
inline void CheckRange(long long Index, long long Lo, long long Hi, const char* What) {
  if (Index < Lo || Index > Hi)
    throw ERangeError(std::string("Range check error: ") + What + " index " + std::to_string(Index) +
                      " outside " + std::to_string(Lo) + ".." + std::to_string(Hi));
}

// The reason of a failure for a message: the text of our own errors and of
// the library's, and words for a failed allocation or an unknown exception.
// Readers that report a file they could not read add it after the file's name.
inline std::string FailureReason(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const EKavError& E) {
    return E.what();
  } catch (const std::bad_alloc&) {
    return "not enough memory to read it";
  } catch (const std::length_error&) {
    return "not enough memory to read it";
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "an unknown error";
  }
}
