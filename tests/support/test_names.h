// Names built from tests: readable names for the cases of parameterised tests, so that a failure
// names its case ("Operations/HttpBackendRefusalTest.ErrorCallbackCarriesTheServersAnswer/
// unknown_item") rather than "/3", and the running test's name for files it leaves behind.
// Give each parameter type a PrintTo as well, beside the type, for gtest's "GetParam() = " line.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ducktrail::test_support {

// `text` as gtest accepts it in a test name: letters, digits and '_', any other character '_'.
std::string test_name(const std::string& text);

// "Suite_Test" (parameterised: "Prefix_Suite_Test_case") of the test running now, "" outside one.
std::string running_test_name();

// Name generator for parameters that carry a `name` field:
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::Values(...), test_support::NamedAfterField());
struct NamedAfterField {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return test_name(info.param.name);
  }
};

}  // namespace ducktrail::test_support
