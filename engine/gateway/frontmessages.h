#pragma once

#include "engine/gateway/upstream.h"
#include "engine/judge/judgerequest.h"

#include <string>
#include <string_view>

namespace sievegate {

struct ProbeUrl;

// The head the gateway sends on for a plain HTTP request: in absolute form to
// an HTTP upstream (with its Basic credentials when it has any), in origin form
// through a tunnel. Hop-by-hop headers, those the Connection header names and
// Proxy-Authorization stay behind; Transfer-Encoding goes on, since the body
// is passed on as it came. Each request gets its own upstream connection,
// which "Connection: close" ends after the answer.
std::string forwardedHead(const JudgeRequest& request, const ProbeUrl& url,
                          const Upstream& upstream);

// An answer of the gateway itself: status line, a plain text body and any
// extra header lines (each ending in CR LF); the connection closes after it.
std::string gatewayAnswer(unsigned status, std::string_view text,
                          std::string_view extraHeaders = {});

// Whether a request may be sent again after an upstream gave no answer at all:
// a safe method and no body.
bool isRetryable(const JudgeRequest& request);

} // namespace sievegate
