// Tests run on every form of a table of forms (the glow filter's, the
// particle loops'): each form is the parameter, named by its name, and a
// form that this processor cannot run is skipped.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

template <typename Form> class FormTest : public testing::TestWithParam<const Form*> {
 protected:
  const Form& form = *this->GetParam();
  void SetUp() override {
    if (!form.available()) GTEST_SKIP() << form.name << " does not run on this processor";
  }
};

template <typename Form> std::vector<const Form*> EveryForm(std::span<const Form> forms) {
  std::vector<const Form*> all;
  for (const Form& form : forms) all.push_back(&form);
  return all;
}

template <typename Form> std::string FormName(const testing::TestParamInfo<const Form*>& info) {
  return info.param->name;
}
