// What the processor runs, for the forms chosen when the program runs.
#pragma once

#include <span>

#if defined(__x86_64__)
// Answered without AVX2 (blur.cpp), so that any x86-64 processor may ask.
bool CpuHasAvx2();
#endif

// The last of a table of forms, narrowest first, that this processor runs
// (each form has bool (*available)()); the first, which runs everywhere,
// when none says so.
template <typename Form> const Form& WidestAvailable(std::span<const Form> forms) {
  for (auto form = forms.rbegin(); form != forms.rend(); ++form)
    if (form->available()) return *form;
  return forms.front();
}
