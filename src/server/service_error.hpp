#pragma once
// The error every API handler may return, and its HTTP form {"error": text}.
#include <string>
#include <system_error>

#include "server/http.hpp"

namespace sorvel::server {

class ServiceError {
 public:
  static ServiceError not_found(std::string text) { return {404, std::move(text)}; }
  static ServiceError bad_request(std::string text) { return {400, std::move(text)}; }
  static ServiceError io(std::string text) { return {500, std::move(text)}; }
  static ServiceError io(const std::error_code& ec) { return {500, ec.message()}; }
  static ServiceError no_document() { return {404, "no document open"}; }
  static ServiceError conflict() {
    return {409, "file was modified externally since loading \xE2\x80\x94 reload or force save"};
  }
  // 400 when the text begins with one of the user-mistake prefixes, else 500.
  static ServiceError message(std::string text);

  unsigned status() const { return status_; }
  const std::string& text() const { return text_; }

 private:
  ServiceError(unsigned status, std::string text) : status_(status), text_(std::move(text)) {}
  unsigned status_;
  std::string text_;
};

Response error_response(const ServiceError& error);

}  // namespace sorvel::server
