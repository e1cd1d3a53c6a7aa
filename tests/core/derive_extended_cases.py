#!/usr/bin/env python3
"""Works out, apart from the C++ code, the constants of the constructed
turns in test_extended.cpp: exact rationals (fractions) and a rounding
function of our own, no floating-point arithmetic in any result.

The x87 model: every operation's exact result rounded to nearest-even at 64
significant bits (no exponent limit matters here), then rounded to float
(24 bits, subnormals below 2^-126) when stored, or to double where the
program converts to double. The quad and double models round each
operation at 113 or 53 bits instead; they are printed to show where the
formats part.

Run: python3 tests/core/derive_extended_cases.py
"""
from fractions import Fraction

FLOAT = (24, -126)   # significant bits, smallest normal exponent
DOUBLE = (53, -1022)


def floor_log2(value):
    """floor(log2(value)) for a positive rational."""
    e = value.numerator.bit_length() - value.denominator.bit_length()
    if Fraction(2) ** e > value:
        e -= 1
    if Fraction(2) ** (e + 1) <= value:
        e += 1
    return e


def round_to(value, bits, min_exponent=None):
    """value rounded to nearest, ties to even, at `bits` significant bits;
    below 2^min_exponent the last kept bit stays at the subnormals' place."""
    if value == 0:
        return Fraction(0)
    magnitude = abs(value)
    last = floor_log2(magnitude) - (bits - 1)
    if min_exponent is not None:
        last = max(last, min_exponent - (bits - 1))
    scaled = magnitude / Fraction(2) ** last
    kept = scaled.numerator // scaled.denominator
    rest = scaled - kept
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and kept % 2 == 1):
        kept += 1
    rounded = kept * Fraction(2) ** last
    return rounded if value > 0 else -rounded


def x87(value):
    return round_to(value, 64)


def quad(value):
    return round_to(value, 113, -16382)


def dbl(value):
    return round_to(value, *DOUBLE)


def to_float(value):
    return round_to(value, *FLOAT)


def hexfloat(value):
    """C hex literal of a value that a double holds exactly."""
    as_double = float(value)
    assert Fraction(as_double) == value
    text = as_double.hex()
    mantissa, exponent = text.split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return mantissa + "p" + exponent


def literal(text):
    """The exact value of a C hex literal (a float's or a double's)."""
    return Fraction(float.fromhex(text.rstrip("f")))


# ---- sine and cosine of an exact rational, to far more than double ----

def sin_cos(x, precision_bits=200):
    """sin(x) and cos(x) for |x| < 1, each within 2^-precision_bits: the
    Taylor series, stopped when the next term is smaller than that (the
    series alternate with shrinking terms, so the error is below it)."""
    bound = Fraction(1, 2 ** precision_bits)
    sine, cosine = Fraction(0), Fraction(0)
    term = Fraction(1)          # x^n / n!
    n = 0
    while abs(term) >= bound or n < 4:
        if n % 4 == 0:
            cosine += term
        elif n % 4 == 1:
            sine += term
        elif n % 4 == 2:
            cosine -= term
        else:
            sine -= term
        n += 1
        term = term * x / n
    return sine, cosine, bound


def float_margin(value):
    """Distance of value from the nearest float rounding boundary, in double
    ulps of value: above 1, any libm result within an ulp of the exact sine
    rounds to the same float."""
    bits, min_exponent = FLOAT
    last = max(floor_log2(abs(value)) - (bits - 1), min_exponent - (bits - 1))
    step = Fraction(2) ** last
    scaled = abs(value) / step
    fraction = scaled - (scaled.numerator // scaled.denominator)
    distance = abs(fraction - Fraction(1, 2)) * step
    ulp53 = Fraction(2) ** (floor_log2(abs(value)) - 52)
    return distance / ulp53


PI = Fraction(3.14159265358979323846)   # the program's kPi, a double constant
FACTOR = Fraction(0.93)                 # the double constant 0.93


def swirl_factors(degrees, rounding=x87):
    """sn = sin(r*0.93*pi/180) and cs = cos(r*pi/180) as the program computes
    them: the angle left to right, each operation rounded by `rounding`, then
    rounded to double for std::sin/std::cos, whose result is rounded to float."""
    sine_angle = rounding(rounding(rounding(degrees * FACTOR) * PI) / 180)
    cosine_angle = rounding(rounding(degrees * PI) / 180)
    results = []
    for angle, pick in ((dbl(sine_angle), 0), (dbl(cosine_angle), 1)):
        exact = sin_cos(angle)[pick]
        if exact != 0 and exact != 1:
            margin = float_margin(exact)
            assert margin > 4, (degrees, pick, float(margin))
        results.append(to_float(dbl(exact)))
    return results[0], results[1], dbl(sine_angle), dbl(cosine_angle)


def turn(x, y, sn, cs, rounding):
    """new x = (float)(x*cs - y*sn), new y = (float)(x*sn + y*cs): products
    exact (they are in all three formats), the sum rounded by `rounding`."""
    return to_float(rounding(x * cs - y * sn)), to_float(rounding(x * sn + y * cs))


def main():
    # The project's own table (tests/test_effect.cpp), to show this model
    # agrees with it on every angle; the test uses only 1 and 23 degrees.
    project_table = {1: ("0x1.09ed1ep-6", "0x1.ffec0ap-1"), 23: ("0x1.7577a8p-2", "0x1.d74c6ap-1")}
    for r in range(28):
        sn, cs, _, _ = swirl_factors(r)
        if r in project_table:
            assert (hexfloat(sn), hexfloat(cs)) == project_table[r], r
    print("All 28 angles: the float factors are at least 4 double ulps from a float rounding boundary.")

    cases = [
        (1, "0x1.e55d48p+6", "0x1.6d2f22p-6"),
        (23, "-0x1.697732p+1", "-0x1.0b906ep-27"),
    ]
    for degrees, x_text, y_text in cases:
        sn, cs, sine_angle, cosine_angle = swirl_factors(degrees)
        x, y = literal(x_text), literal(y_text)
        print(f"\n{degrees} degrees: x = {x_text}, y = {y_text}")
        print(f"  sine angle (double)   = {hexfloat(sine_angle)}")
        print(f"  cosine angle (double) = {hexfloat(cosine_angle)}")
        print(f"  sn = {hexfloat(sn)}f, cs = {hexfloat(cs)}f")
        for name, rounding in (("x87", x87), ("quad", quad), ("double", dbl)):
            new_x, new_y = turn(x, y, sn, cs, rounding)
            print(f"  {name:6}: new x = {hexfloat(new_x)}f, new y = {hexfloat(new_y)}f")
        # Where the x87's result comes from: the exact difference, its
        # 64-bit rounding, and the nearest float midpoint.
        exact = x * cs - y * sn
        step = Fraction(2) ** (floor_log2(abs(exact)) - 23)
        midpoint = (to_float(exact - step / 2) + to_float(exact + step / 2)) / 2
        h_exponent = floor_log2(abs(exact)) - 64
        offset = (exact - midpoint) / Fraction(2) ** h_exponent
        print(f"  x*cs - y*sn rounded at 64 bits: {hexfloat(x87(exact))}; nearest float midpoint {hexfloat(midpoint)};")
        print(f"  exact - midpoint = {float(offset):+.6f} h, h = 2^{h_exponent}")


if __name__ == "__main__":
    main()
