/*
 * Turns a decoded impulse response into the record the pass works on: checks first, then warnings,
 * then the samples, resampled or moved. The warnings and the description read the sample count, so
 * they are built before the samples leave ir. The written rate and time-zero fields are set only
 * when the rates differ.
 */
#include "io/inputs.h"

#include "errors.h"

namespace autoeq {

LoadedInput impulseFileInput(ImpulseResponse ir, const std::string& name) {
  if (ir.fs < 8000 || ir.fs > 768000)
    throw InputError(name + ": a sample rate of " + std::to_string(ir.fs) + " Hz (8000 .. 768000 Hz are read)");
  if (ir.samples.empty()) throw InputError(name + ": no samples");
  LoadedInput in;
  in.name = name;
  in.inputFs = ir.fs;
  if (ir.declaredFrames > static_cast<std::int64_t>(ir.samples.size()))
    in.notes.push_back("warning: " + name + " holds " + std::to_string(ir.samples.size()) + " frames of the " +
                       std::to_string(ir.declaredFrames) + " its header declares; the frames present are used");
  if (ir.unfinishedHeader)
    in.notes.push_back("warning: " + name + ": its header declares no samples, as a recording that was never closed "
                       "leaves it; the " + std::to_string(ir.samples.size()) + " frames that follow it are used");
  // readOpened sets this count only from two full-scale samples up, so a response normalised to a
  // single full-scale peak raises no warning.
  if (ir.clippedSamples > 0)
    in.notes.push_back("warning: " + name + (ir.channels > 1 ? ", channel " + std::to_string(ir.channel) : std::string()) +
                       ": " + std::to_string(ir.clippedSamples) + " samples at full scale, the first at sample " +
                       std::to_string(ir.firstClipped) + ": the measurement looks clipped, so its response is not "
                       "the system's; measure again at a lower level");
  // 44100 Hz gives 48000 here, 192000 Hz gives 96000.
  in.m.fs = fitRate(ir.fs);
  in.m.resampler = resample;
  in.m.description = name + " (impulse response, " + std::to_string(ir.samples.size()) + " samples" +
                     (ir.fs != in.m.fs ? " at " + std::to_string(ir.fs) + " Hz" : std::string()) +
                     (ir.channels > 1 ? ", channel " + std::to_string(ir.channel) + " of " + std::to_string(ir.channels)
                                      : std::string()) +
                     ")";
  if (ir.fs != in.m.fs) {
    in.m.ir = resampleWhole(ir.samples, ir.fs, in.m.fs);
    in.m.writtenFs = ir.fs;
    // The kernel's reach before time zero is kept, so time zero is not sample 0: from 44100 to
    // 48000 Hz it is sample ceil(160 * 48000 / 44100) = 175.
    in.m.timeZero = resampleLead(ir.fs, in.m.fs);
    in.m.timeZeroFs = in.m.fs;
    // Upsampling adds no content above the file's own Nyquist frequency (22050 Hz at 44100), so
    // the limit follows the file's rate.
    if (ir.fs < in.m.fs) in.m.contentHiHz = kContentShare * (ir.fs / 2);
    in.notes.push_back("note: " + name + " is at " + std::to_string(ir.fs) + " Hz; it is resampled to " +
                       std::to_string(in.m.fs) + " Hz, the rate the library's bells are designed for. The bells are " +
                       "written in standard form (Fc, gain, Q), which applies at " + std::to_string(ir.fs) +
                       " Hz" + firResampledBackClause(ir.fs) + ".");
  } else {
    in.m.ir = std::move(ir.samples);
  }
  return in;
}

}  // namespace autoeq
