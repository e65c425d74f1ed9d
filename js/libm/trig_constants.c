/* Constants of the WebAssembly build's sin, cos, tan and atan2, written by trig_constants.py. */
#include "trig_constants.h"

/* pi/2 in four parts, the first three of 33 bits (their products with k < 2^20 are exact). */
const double trig_half_pi_parts[4] = {0x1.921fb54400000p+0, 0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69, 0x1.b839a252049c1p-104};
/* 2/pi rounded to a double, used by reduce_fast to choose the multiple k of pi/2 nearest x. It
   only picks k, and the remainder's accuracy comes from trig_half_pi_parts. For x = 3 the product
   is about 1.91, so k = 2, r = 3 - pi = -0.1416 and the quadrant is 2, which makes sin x = -sin r. */
const double trig_two_over_pi = 0x1.45f306dc9c883p-1;
/* High part first, then the rest, in the order dd_of reads. The first element alone is pi rounded
   to double, and atan2 returns it directly for special arguments and for tiny quotients with x <
   0. */
const double trig_pi_dd[2] = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
/* Exactly half of trig_pi_dd, element by element, since halving changes only the exponents.
   place_dd subtracts from this pair first and from pi's second: for y = 2, x = -1, atan(1/2) =
   0.4636 becomes 1.1071 and then 2.0344. */
const double trig_half_pi_dd[2] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
/* Row m is (-1)^m/(2m+1)!, the coefficients of sin(r)/r in z = r^2, so sin_of_remainder still
   multiplies the sum by r. Both tiers share the table: the quick one stops after row 9 and uses
   the low parts of rows 0 to 2, the accurate one reads all 16 rows and the low parts of rows 0 to
   7. */
const double trig_sin_series[16][2] = {{0x1.0000000000000p+0, 0x0.0p+0},
  {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
  {0x1.1111111111111p-7, 0x1.1111111111111p-63},
  {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
  {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
  {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
  {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
  {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
  {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
  {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
  {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
  {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
  {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
  {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
  {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
  {-0x1.434d2e783f5bcp-113, -0x1.0b87b91be9affp-167}};
/* Row m is (-1)^m/(2m)!, and the sum is cos r itself, with no final factor. At r = pi/4, z =
   0.61685 and the first four rows give 1 - 0.30843 + 0.01585 - 0.00033 = 0.7071. */
const double trig_cos_series[16][2] = {{0x1.0000000000000p+0, 0x0.0p+0},
  {-0x1.0000000000000p-1, 0x0.0p+0},
  {0x1.5555555555555p-5, 0x1.5555555555555p-59},
  {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
  {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
  {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
  {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
  {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
  {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
  {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
  {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
  {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
  {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
  {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
  {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
  {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162}};
/* atan(u)/u = sum (-1)^m z^m/(2m+1), z = u^2 */
const double trig_atan_series[14][2] = {{0x1.0000000000000p+0, 0x0.0p+0},
  {-0x1.5555555555555p-2, -0x1.5555555555555p-56},
  {0x1.999999999999ap-3, -0x1.999999999999ap-57},
  {-0x1.2492492492492p-3, -0x1.2492492492492p-57},
  {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
  {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59},
  {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
  {-0x1.1111111111111p-4, -0x1.1111111111111p-60},
  {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
  {-0x1.af286bca1af28p-5, -0x1.af286bca1af28p-59},
  {0x1.8618618618618p-5, 0x1.8618618618618p-59},
  {-0x1.642c8590b2164p-5, -0x1.642c8590b2164p-60},
  {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
  {-0x1.2f684bda12f68p-5, -0x1.2f684bda12f68p-59}};
/* atan(j/8), j = 0..8 */
const double trig_atan_eighths_dd[9][2] = {{0x0.0p+0, 0x0.0p+0},
  {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
  {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
  {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
  {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
  {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
  {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
  {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
  {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55}};

/* Fixed point, an integer limb and 32-bit fraction limbs. */
const uint32_t trig_half_pi_fixed[TRIG_LIMBS] = {0x00000001, 0x921fb544, 0x42d18469, 0x898cc517, 0x01b839a2, 0x52049c11, 0x14cf98e8, 0x04177d4c, 0x76273644, 0xa29410f3, 0x1c6809bb, 0xdf2a3367};
/* The most significant limb comes first, as in fixed.w, because fixed_of_limbs copies the array
   unchanged: 3 + 0x243f6a88/2^32 = 3.14159. The last limb is one unit above twice
   trig_half_pi_fixed, whose cut-off drops that bit. */
const uint32_t trig_pi_fixed[TRIG_LIMBS] = {0x00000003, 0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344, 0xa4093822, 0x299f31d0, 0x082efa98, 0xec4e6c89, 0x452821e6, 0x38d01377, 0xbe5466cf};
/* Row j is atan(j/8), the point atan_precise adds back after summing the series of u. Since t is
   at most 1, round(8 t) reaches 8, so the ninth row, pi/4, is needed. For t = 0.7, j = 6 and u =
   -0.05/1.525 = -0.0328, and 0.6435 - 0.0328 = 0.6107. */
const uint32_t trig_atan_eighths_fixed[9][TRIG_LIMBS] = {{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
  {0x00000000, 0x1fd5ba9a, 0xac2f6dc6, 0x5912f313, 0xe7d111de, 0xf1672afb, 0x2bb35b24, 0x5d926aef, 0xbf6d82ed, 0x1a9a0100, 0x403b384c, 0xa7ff4baa},
  {0x00000000, 0x3eb6ebf2, 0x5901bac5, 0x5b71e7bd, 0x7de885f9, 0x6a9fea40, 0xe22ce0da, 0xde8e9d9f, 0x251269d9, 0x64ae4945, 0x9a395d94, 0xc16fa316},
  {0x00000000, 0x5bd86507, 0x937bc239, 0xc5519091, 0x6e7f2241, 0x9ec21cbb, 0xd72a2ae6, 0x2399f2e5, 0x19a48470, 0x32662c10, 0x1cfee06b, 0x6e667254},
  {0x00000000, 0x76b19c15, 0x86ed3da2, 0xb7f222f6, 0x5e1d4681, 0xb70a0ac3, 0x930e6f80, 0x71678b73, 0x74b12384, 0xfd4e2c8b, 0xc495a8b6, 0x43e4097c},
  {0x00000000, 0x8f005d5e, 0xf7f59f9b, 0x5c835e16, 0x65c43747, 0x918a67e0, 0x652b375c, 0xf53da46d, 0x13389eb2, 0x3669dcd3, 0x918d712b, 0x66cd7dd3},
  {0x00000000, 0xa4bc7d19, 0x34f70924, 0x19a87f2a, 0x457dac9e, 0xe3f08689, 0xeeb2b9e7, 0x21486665, 0x8cc4ef3a, 0xa7f7b7db, 0x933cb84f, 0x5762206e},
  {0x00000000, 0xb8053e2b, 0xc2319e73, 0xcb2da552, 0x10a4443d, 0x3d7aecc1, 0x14c79a80, 0xa012155f, 0x64cae530, 0x4655f065, 0xcec98182, 0x49c49ec7},
  {0x00000000, 0xc90fdaa2, 0x2168c234, 0xc4c6628b, 0x80dc1cd1, 0x29024e08, 0x8a67cc74, 0x020bbea6, 0x3b139b22, 0x514a0879, 0x8e3404dd, 0xef9519b3}};
/* 2/pi = sum_j trig_two_over_pi_words[j] 2^(-32 (j + 1)) */
const uint32_t trig_two_over_pi_words[48] = {0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d, 0xa9e39161, 0x5ee61b08, 0x6599855f, 0x14a06840, 0x8dffd880, 0x4d732731, 0x06061556, 0xca73a8c9};
