#pragma once
// The failures of an API request, as the client throws them.
#include <QtGlobal>
#include <stdexcept>

namespace orvane {

// A response whose status lies outside 200-299.
class ApiException : public std::runtime_error {
 public:
  explicit ApiException(qint64 statusCode);
  qint64 statusCode;
};

// A request that did not complete: connection failure, TLS failure, a time limit, a body over the
// size limit or one that could not be decoded.
class ApiTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body was not a JSON object, or nested deeper than maxJsonDepth.
class ApiFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvane
