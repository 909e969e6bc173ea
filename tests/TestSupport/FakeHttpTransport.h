// A scripted HTTP transport: each Get takes the next step of the script (none left: no
// connection) and records the request it was given.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/Http.h"

namespace qv::test {

struct TFakeHttpStep {
  bool Connect = true;     // false: the request gets no connection
  int64_t Total = -1;      // the entity's length the response names (-1: none)
  bool Partial = true;     // a range request is answered from its first byte
  std::string Body;        // the whole entity; delivered from the answer's first byte
  int64_t DropAfter = -1;  // the connection goes after this many bytes of the answer
};

inline TFakeHttpStep Refused() {
  TFakeHttpStep step;
  step.Connect = false;
  return step;
}
inline TFakeHttpStep Answer(std::string body, int64_t total, int64_t dropAfter = -1, bool partial = true) {
  TFakeHttpStep step;
  step.Body = std::move(body);
  step.Total = total;
  step.DropAfter = dropAfter;
  step.Partial = partial;
  return step;
}

class TFakeHttpTransport : public platform::http::IHttpTransport {
 public:
  std::deque<TFakeHttpStep> Steps;
  std::vector<platform::http::THttpRequest> Requests;
  // Called after each block given to the receiver (its running count of bytes).
  std::function<void(int64_t delivered)> AfterBlock;

  platform::http::THttpOutcome Get(const platform::http::THttpRequest& request,
                                   platform::http::IHttpReceiver& receiver) override {
    using platform::http::THttpOutcome;
    Requests.push_back(request);
    if (Steps.empty()) return THttpOutcome::NoConnection;
    const TFakeHttpStep step = Steps.front();
    Steps.pop_front();
    if (!step.Connect) return THttpOutcome::NoConnection;
    const int64_t start = step.Partial ? std::min<int64_t>(request.ResumeFrom, step.Body.size()) : 0;
    if (!receiver.Start(step.Total, start)) return THttpOutcome::Stopped;
    int64_t delivered = 0;
    for (int64_t at = start; at < static_cast<int64_t>(step.Body.size());) {
      int64_t n = std::min<int64_t>(1024, static_cast<int64_t>(step.Body.size()) - at);
      if (step.DropAfter >= 0) n = std::min(n, step.DropAfter - delivered);
      if (n <= 0) return THttpOutcome::ConnectionLost;
      if (!receiver.Data(step.Body.data() + at, static_cast<size_t>(n))) return THttpOutcome::Stopped;
      at += n;
      delivered += n;
      if (AfterBlock) AfterBlock(delivered);
    }
    if (step.DropAfter >= 0 && delivered >= step.DropAfter) return THttpOutcome::ConnectionLost;
    return THttpOutcome::Complete;
  }
};

}  // namespace qv::test
