// HTTP status codes and their reason phrases.
#pragma once

#include <string_view>

namespace tolvy::base::http {

// 1xx informational codes. StatusText has a phrase for each constant in this header, and for
// nothing else.
inline constexpr int kStatusContinue = 100;
inline constexpr int kStatusSwitchingProtocols = 101;
inline constexpr int kStatusProcessing = 102;
inline constexpr int kStatusEarlyHints = 103;

// 2xx success codes; 206 is the partial reply to a Range request.
inline constexpr int kStatusOK = 200;
inline constexpr int kStatusCreated = 201;
inline constexpr int kStatusAccepted = 202;
inline constexpr int kStatusNonAuthoritativeInfo = 203;
inline constexpr int kStatusNoContent = 204;
inline constexpr int kStatusResetContent = 205;
inline constexpr int kStatusPartialContent = 206;
inline constexpr int kStatusMultiStatus = 207;
inline constexpr int kStatusAlreadyReported = 208;
inline constexpr int kStatusIMUsed = 226;

// 3xx codes; 304 answers a conditional GET or HEAD whose validators still match. 306 is not
// declared.
inline constexpr int kStatusMultipleChoices = 300;
inline constexpr int kStatusMovedPermanently = 301;
inline constexpr int kStatusFound = 302;
inline constexpr int kStatusSeeOther = 303;
inline constexpr int kStatusNotModified = 304;
inline constexpr int kStatusUseProxy = 305;
inline constexpr int kStatusTemporaryRedirect = 307;
inline constexpr int kStatusPermanentRedirect = 308;

// 4xx client errors; 412 is a failed precondition and 416 a range that overlaps nothing. Numbers
// such as 419, 420, 427 and 430 are left out.
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusUnauthorized = 401;
inline constexpr int kStatusPaymentRequired = 402;
inline constexpr int kStatusForbidden = 403;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusMethodNotAllowed = 405;
inline constexpr int kStatusNotAcceptable = 406;
inline constexpr int kStatusProxyAuthRequired = 407;
inline constexpr int kStatusRequestTimeout = 408;
inline constexpr int kStatusConflict = 409;
inline constexpr int kStatusGone = 410;
inline constexpr int kStatusLengthRequired = 411;
inline constexpr int kStatusPreconditionFailed = 412;
inline constexpr int kStatusRequestEntityTooLarge = 413;
inline constexpr int kStatusRequestURITooLong = 414;
inline constexpr int kStatusUnsupportedMediaType = 415;
inline constexpr int kStatusRequestedRangeNotSatisfiable = 416;
inline constexpr int kStatusExpectationFailed = 417;
inline constexpr int kStatusTeapot = 418;
inline constexpr int kStatusMisdirectedRequest = 421;
inline constexpr int kStatusUnprocessableEntity = 422;
inline constexpr int kStatusLocked = 423;
inline constexpr int kStatusFailedDependency = 424;
inline constexpr int kStatusTooEarly = 425;
inline constexpr int kStatusUpgradeRequired = 426;
inline constexpr int kStatusPreconditionRequired = 428;
inline constexpr int kStatusTooManyRequests = 429;
inline constexpr int kStatusRequestHeaderFieldsTooLarge = 431;
inline constexpr int kStatusUnavailableForLegalReasons = 451;

// 5xx server errors; 509 is not declared.
inline constexpr int kStatusInternalServerError = 500;
inline constexpr int kStatusNotImplemented = 501;
inline constexpr int kStatusBadGateway = 502;
inline constexpr int kStatusServiceUnavailable = 503;
inline constexpr int kStatusGatewayTimeout = 504;
inline constexpr int kStatusHTTPVersionNotSupported = 505;
inline constexpr int kStatusVariantAlsoNegotiates = 506;
inline constexpr int kStatusInsufficientStorage = 507;
inline constexpr int kStatusLoopDetected = 508;
inline constexpr int kStatusNotExtended = 510;
inline constexpr int kStatusNetworkAuthenticationRequired = 511;

// The reason phrase of code ("Not Found"), or "" for a code without one.
std::string_view StatusText(int code) noexcept;

}  // namespace tolvy::base::http
