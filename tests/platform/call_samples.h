// One sample request per call of the table, with what every client must make of it, written out
// by hand: the method and path the HTTP client sends, the route reports name, the kind the fake
// records and the request's JSON fields (a POST's body byte for byte). The requests are valid for
// the shipped title, and in table order they make sense one after the other against a fresh
// account. A call added to the table without a sample here does not compile in these tests.
#pragma once

#include "platform/backend/backend_calls.h"

namespace platform_test {

template <class Call>
struct CallSample {
  typename Call::Request request;
  const char* method;
  const char* path;  // after /v1/{title}
  const char* route;
  const char* kind;
  const char* arguments;
};

// Each sample: {request, method, path, route, kind, arguments}.
// clang-format off
inline CallSample<platform::LoginWithDevice> sample(platform::LoginWithDevice) {
  return {{"device-call-table", true}, "POST", "/login/device", "/login/device", "login/device",
          R"({"create_account":true,"device_id":"device-call-table"})"};
}
inline CallSample<platform::GetInventory> sample(platform::GetInventory) {
  return {{}, "GET", "/inventory", "/inventory", "inventory",
          "{}"};
}
inline CallSample<platform::AddCurrency> sample(platform::AddCurrency) {
  return {{"CO", 5}, "POST", "/currency/add", "/currency/add", "currency/add",
          R"({"amount":5,"currency":"CO"})"};
}
inline CallSample<platform::SubtractCurrency> sample(platform::SubtractCurrency) {
  return {{"CO", 5}, "POST", "/currency/subtract", "/currency/subtract", "currency/subtract",
          R"({"amount":5,"currency":"CO"})"};
}
inline CallSample<platform::PurchaseItem> sample(platform::PurchaseItem) {
  return {{"1", "duck3", 0, "CO"}, "POST", "/purchase", "/purchase", "purchase",
          R"({"catalog_version":"1","currency":"CO","item_id":"duck3","price":0})"};
}
inline CallSample<platform::GetStatistics> sample(platform::GetStatistics) {
  return {{{"ducks"}}, "POST", "/statistics/get", "/statistics/get", "statistics/get",
          R"({"names":["ducks"]})"};
}
inline CallSample<platform::UpdateStatistics> sample(platform::UpdateStatistics) {
  return {{{{"ducks", 3}}}, "POST", "/statistics/update", "/statistics/update", "statistics/update",
          R"({"updates":[{"name":"ducks","value":3}]})"};
}
inline CallSample<platform::GetLeaderboard> sample(platform::GetLeaderboard) {
  return {{"ducks", 0, 20}, "GET", "/leaderboard/ducks?start=0&max=20", "/leaderboard/ducks", "leaderboard",
          R"({"max":20,"start":0,"statistic":"ducks"})"};
}
inline CallSample<platform::GetProfile> sample(platform::GetProfile) {
  return {{}, "GET", "/profile", "/profile", "profile",
          "{}"};
}
inline CallSample<platform::UpdateDisplayName> sample(platform::UpdateDisplayName) {
  return {{"Table Duck"}, "POST", "/profile/display-name", "/profile/display-name", "profile/display-name",
          R"({"display_name":"Table Duck"})"};
}
// clang-format on

}  // namespace platform_test
