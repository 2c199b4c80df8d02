#pragma once

#include "kmfilter/Results.h"

namespace km
{

/// The bits that all `FLT_E_` codes share. Their low 16 bits are the id of the event that reports them.
constexpr uint32_t FLT_E_FAMILY = 0xA5320000;

/// There is no record.
constexpr HRESULT FLT_E_CFG_NULL = HRESULT(0xA5322002);
/// `fT` or `fT1` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_T1 = HRESULT(0xA5322003);
/// `fSampleRate` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_SAMPLE_RATE = HRESULT(0xA5322004);
/// `fCutoff` is not between 0 and half the sample rate.
constexpr HRESULT FLT_E_CFG_CUTOFF = HRESULT(0xA5322005);
/// The band is empty or does not end below half the sample rate.
constexpr HRESULT FLT_E_CFG_BANDWIDTH = HRESULT(0xA5322006);
/// A Chebyshev filter's `fRipple` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_RIPPLE = HRESULT(0xA5322007);
/// `nChannels` is not 1 to 100.
constexpr HRESULT FLT_E_CFG_CHANNELS = HRESULT(0xA5322009);
/// `nSamples` is 0, or a block's bytes do not fit 32 bits.
constexpr HRESULT FLT_E_CFG_SAMPLES = HRESULT(0xA532200A);
/// `nOrder` is not 1 to 20, or 1 to 10 for a band.
constexpr HRESULT FLT_E_CFG_ORDER = HRESULT(0xA532200B);
/// A coefficient array is shorter than one value.
constexpr HRESULT FLT_E_CFG_COEFF_SIZE = HRESULT(0xA532200C);
/// `pCoeffA` is null.
constexpr HRESULT FLT_E_CFG_A_NULL = HRESULT(0xA532200D);
/// The first denominator coefficient is 0 or not finite.
constexpr HRESULT FLT_E_CFG_A0_ZERO = HRESULT(0xA532200E);
/// `pCoeffB` is null.
constexpr HRESULT FLT_E_CFG_B_NULL = HRESULT(0xA532200F);
/// `fGain` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_GAIN = HRESULT(0xA5322010);
/// `nWindowLength` is 0.
constexpr HRESULT FLT_E_CFG_WINDOW = HRESULT(0xA5322011);
/// `fT2` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_T2 = HRESULT(0xA5322012);
/// `fT3` is not a finite number above 0.
constexpr HRESULT FLT_E_CFG_T3 = HRESULT(0xA5322013);
/// The number of lags is not 1 to 10.
constexpr HRESULT FLT_E_CFG_PTN_ORDER = HRESULT(0xA5322014);
/// The start values have none of the accepted sizes.
constexpr HRESULT FLT_E_CFG_INIT_VALUES = HRESULT(0xA5322015);
/// `eCharacteristic` is unknown.
constexpr HRESULT FLT_E_CFG_CHARACTERISTIC = HRESULT(0xA5322016);
/// `eFilterType` is unknown.
constexpr HRESULT FLT_E_CFG_FILTER_TYPE = HRESULT(0xA5322017);
/// Orders or block shape change without `bRebuild`.
constexpr HRESULT FLT_E_CFG_DIMENSIONS = HRESULT(0xA5322018);
/// `nSectionsSize` is not a positive multiple of 48.
constexpr HRESULT FLT_E_CFG_SOS_SIZE = HRESULT(0xA5322019);
/// `pSections` is null.
constexpr HRESULT FLT_E_CFG_SOS_NULL = HRESULT(0xA532201A);
/// The filter would diverge, or lose its gain to rounding.
constexpr HRESULT FLT_E_CFG_UNSTABLE = HRESULT(0xA532201B);
/// Section count or block shape change without `bRebuild`.
constexpr HRESULT FLT_E_CFG_SOS_DIMENSIONS = HRESULT(0xA532201C);
/// A cascade's start values have none of the accepted sizes.
constexpr HRESULT FLT_E_CFG_SOS_INIT_VALUES = HRESULT(0xA532201D);

/// No configuration has succeeded.
constexpr HRESULT FLT_E_OP_NOT_CONFIGURED = HRESULT(0xA5323002);
/// Reserved: no filter returns it.
constexpr HRESULT FLT_E_OP_REFUSED = HRESULT(0xA5323003);
/// `nInBytes` is not the size of the configured block.
constexpr HRESULT FLT_E_OP_INPUT_SIZE = HRESULT(0xA5323004);
/// `nOutBytes` is less than `nInBytes`.
constexpr HRESULT FLT_E_OP_OUTPUT_SIZE = HRESULT(0xA5323005);
/// `pIn` is null.
constexpr HRESULT FLT_E_OP_INPUT_NULL = HRESULT(0xA5323006);
/// `pOut` is null.
constexpr HRESULT FLT_E_OP_OUTPUT_NULL = HRESULT(0xA5323007);

/// There was no memory for the working arrays of a configuration.
constexpr HRESULT FLT_EXC_NO_MEMORY = HRESULT(0xE8910102);

} // namespace km
