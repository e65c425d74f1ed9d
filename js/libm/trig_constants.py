#!/usr/bin/env python3
"""Writes trig_constants.c: the constants of the WebAssembly build's sin, cos, tan and atan2, from
exact integer arithmetic (pi by Machin's formula, arctangents by their series)."""
from fractions import Fraction
import math
import sys

BITS = 1600  # working precision, in bits after the binary point


def atan_inv(n, bits):
    """atan(1/n) * 2^bits, truncated."""
    one = 1 << (bits + 16)
    total, term, k, sign = 0, one // n, 1, 1
    while term:
        total += sign * (term // k)
        term //= n * n
        k += 2
        sign = -sign
    return total >> 16


def atan_frac(p, q, bits):
    """atan(p/q) * 2^bits for 0 <= p/q < 1, truncated (series in (p/q)^2)."""
    one = 1 << (bits + 16)
    total, term, k, sign = 0, one * p // q, 1, 1
    while term:
        total += sign * (term // k)
        term = term * p * p // (q * q)
        k += 2
        sign = -sign
    return total >> 16


PI = 4 * (4 * atan_inv(5, BITS) - atan_inv(239, BITS))  # pi * 2^BITS
PI = Fraction(PI, 1 << BITS)


def to_double(v):
    """v rounded to the nearest double."""
    return float(v) if v == 0 else float(Fraction(v))


def rounded(v, bits):
    """v rounded to `bits` significant bits."""
    if v == 0:
        return Fraction(0)
    e = math.floor(math.log2(abs(float(v)))) if float(v) != 0 else 0
    while abs(v) >= Fraction(2) ** (e + 1):
        e += 1
    while abs(v) < Fraction(2) ** e:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    return Fraction(round(v * scale)) / scale


def dd(v):
    hi = rounded(v, 53)
    lo = rounded(v - hi, 53)
    return float(hi), float(lo)


def hexd(x):
    return float.hex(x)


def fixed_limbs(v, limbs):
    """v as an integer limb and limbs-1 fraction limbs of 32 bits, truncated."""
    n = math.floor(v * (1 << (32 * (limbs - 1))))
    return [(n >> (32 * (limbs - 1 - i))) & 0xffffffff for i in range(limbs)]


def main():
    limbs = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    out = []
    w = out.append
    w("/* Constants of the WebAssembly build's sin, cos, tan and atan2, written by trig_constants.py. */")
    w('#include "trig_constants.h"\n')
    half_pi = PI / 2
    p1 = rounded(half_pi, 33)
    p2 = rounded(half_pi - p1, 33)
    p3 = rounded(half_pi - p1 - p2, 33)
    p4 = rounded(half_pi - p1 - p2 - p3, 53)
    w("/* pi/2 in four parts, the first three of 33 bits (their products with k < 2^20 are exact). */")
    w("const double trig_half_pi_parts[4] = {%s};" % ", ".join(hexd(float(p)) for p in (p1, p2, p3, p4)))
    w("const double trig_two_over_pi = %s;" % hexd(to_double(2 / PI)))
    for name, v in (("trig_pi_dd", PI), ("trig_half_pi_dd", half_pi)):
        w("const double %s[2] = {%s};" % (name, ", ".join(hexd(x) for x in dd(v))))
    # Taylor coefficients: sin(r)/r = sum (-1)^m z^m/(2m+1)!, cos(r) = sum (-1)^m z^m/(2m)!, z = r^2
    for name, first in (("trig_sin_series", 1), ("trig_cos_series", 0)):
        coeffs = [Fraction((-1) ** m, math.factorial(2 * m + first)) for m in range(16)]
        w("const double %s[16][2] = {%s};" % (name, ",\n  ".join(
            "{%s, %s}" % tuple(hexd(x) for x in dd(c)) for c in coeffs)))
    coeffs = [Fraction((-1) ** m, 2 * m + 1) for m in range(14)]
    w("/* atan(u)/u = sum (-1)^m z^m/(2m+1), z = u^2 */")
    w("const double trig_atan_series[14][2] = {%s};" % ",\n  ".join(
        "{%s, %s}" % tuple(hexd(x) for x in dd(c)) for c in coeffs))
    atans = [Fraction(atan_frac(j, 8, BITS), 1 << BITS) for j in range(8)] + [PI / 4]
    w("/* atan(j/8), j = 0..8 */")
    w("const double trig_atan_eighths_dd[9][2] = {%s};" % ",\n  ".join(
        "{%s, %s}" % tuple(hexd(x) for x in dd(a)) for a in atans))
    atans64 = [Fraction(atan_frac(j, 64, BITS), 1 << BITS) for j in range(64)] + [PI / 4]
    w("/* atan(j/64), j = 0..64 */")
    w("const double trig_atan_64ths_dd[65][2] = {%s};" % ",\n  ".join(
        "{%s, %s}" % tuple(hexd(x) for x in dd(a)) for a in atans64))
    def fixed(name, v):
        return "const uint32_t %s[TRIG_LIMBS] = {%s};" % (name, ", ".join("0x%08x" % x for x in fixed_limbs(v, limbs)))
    w("\n/* Fixed point, an integer limb and 32-bit fraction limbs. */")
    w(fixed("trig_half_pi_fixed", half_pi))
    w(fixed("trig_pi_fixed", PI))
    w("const uint32_t trig_atan_eighths_fixed[9][TRIG_LIMBS] = {%s};" % ",\n  ".join(
        "{%s}" % ", ".join("0x%08x" % x for x in fixed_limbs(a, limbs)) for a in atans))
    words = 48
    g = math.floor((2 / PI) * (1 << (32 * words)))
    w("/* 2/pi = sum_j trig_two_over_pi_words[j] 2^(-32 (j + 1)) */")
    w("const uint32_t trig_two_over_pi_words[%d] = {%s};" % (words, ", ".join(
        "0x%08x" % ((g >> (32 * (words - 1 - j))) & 0xffffffff) for j in range(words))))
    print("\n".join(out))


main()
