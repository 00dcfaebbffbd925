/*
 * Checks how a service is named, how Instance<T> hands back the bound object, and what a routed
 * service without ServeHTTP answers. The name comes from the Name option first, then from the
 * object's ServiceName, then from the package-qualified type.
 */
#include <gtest/gtest.h>

#include "tolvy/application/services/service.hpp"
#include "tolvy/base/http/recorder.hpp"

namespace {

class Plain {};
TOLVY_SERVICE(Plain);

class SelfNamed {
 public:
  std::string ServiceName() { return "self named"; }
};
TOLVY_SERVICE(SelfNamed);

}  // namespace

namespace app_test_services {
class Nested {};
TOLVY_SERVICE(Nested);
}  // namespace app_test_services

namespace tolvy::application {
namespace {

TEST(Services, TheNameIsTheOptionThenTheObjectsOwnThenTheQualifiedType) {
  EXPECT_EQ(getServiceName(NewServiceWithOptions(std::make_shared<SelfNamed>(), {.Name = "given"})), "given");
  EXPECT_EQ(getServiceName(NewService(std::make_shared<SelfNamed>())), "self named");
  EXPECT_EQ(getServiceName(NewService(std::make_shared<Plain>())), "main.Plain");
  EXPECT_EQ(getServiceName(NewService(std::make_shared<app_test_services::Nested>())), "app_test_services.Nested");
  // An object passed by value is named like one passed by shared pointer.
  EXPECT_EQ(getServiceName(NewService(Plain{})), "main.Plain");
}

TEST(Services, InstanceGivesBackTheObjectOfItsOwnType) {
  auto object = std::make_shared<Plain>();
  Service s = NewService(object);
  EXPECT_EQ(s.Instance<Plain>(), object);
  // Instance<T> yields null for a different type and for an empty Service.
  EXPECT_EQ(s.Instance<SelfNamed>(), nullptr);
  EXPECT_EQ(Service().Instance<Plain>(), nullptr);
}

TEST(Services, ARoutedServiceWithoutServeHTTPAnswers503) {
  base::http::HandlerPtr handler = serviceUnavailableHandler("files");
  for (const char* method : {"GET", "POST"}) {
    base::http::ResponseRecorder w;
    base::http::Request r;
    r.Method = method;
    handler->ServeHTTP(w, r);
    EXPECT_EQ(w.Code(), 503);
    // The body gains a trailing newline and the plain-text and nosniff headers are set, for GET
    // and POST alike.
    EXPECT_EQ(w.Body(), "Service 'files' does not handle HTTP requests\n");
    EXPECT_EQ(w.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(w.SentHeader().Get("X-Content-Type-Options"), "nosniff");
  }
}

}  // namespace
}  // namespace tolvy::application
