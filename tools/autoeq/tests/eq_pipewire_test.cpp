// The PipeWire drop-in as PipeWire itself loads it: a headless daemon started here, in a private
// runtime folder, loads the written drop-in through libpipewire-module-filter-chain, and the graph
// it builds (as pw-dump shows it) holds the written values; set running (ports configured and
// linked to a null sink driven by a dummy driver, as a session manager would), it instantiates the
// chain at the graph's rate and its convolver loads the FIR file for that rate. Skipped where
// PipeWire is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "consumer_parsers.h"
#include "program_run.h"

namespace {

// The daemon's own configuration: the native protocol, the nodes a filter-chain needs, and access
// for local clients; no D-Bus, no session manager. Drop-ins come from ameq.conf.d beside it.
constexpr const char* kDaemonConf = R"(context.properties = {
  support.dbus = false
  core.daemon = true
  core.name = pipewire-0
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-access }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy
             priority.driver = 20000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = ameq-null-sink media.class = Audio/Sink
             audio.position = [ FL FR ] node.group = pipewire.dummy monitor.channel-volumes = false } }
]
)";

// The id of the node of that name in pw-dump's JSON ("" when there is none).
std::string nodeId(const std::string& json, const std::string& name) {
  const auto at = json.find("\"node.name\": \"" + name + "\"");
  if (at == std::string::npos) return "";
  const auto id = json.rfind("\n    \"id\": ", at);
  if (id == std::string::npos) return "";
  const auto from = id + 11;
  return json.substr(from, json.find(',', from) - from);
}

// "name" = value pairs of every control = { ... } in the drop-in, by "node:Control".
std::map<std::string, double> dropInControls(const std::string& text) {
  std::map<std::string, double> out;
  for (const std::string& l : linesOf(text)) {
    const auto name = l.find(" name = "), control = l.find("control = { ");
    if (name == std::string::npos || control == std::string::npos) continue;
    const std::string node = l.substr(name + 8, l.find(' ', name + 8) - name - 8);
    std::istringstream s(l.substr(control + 12));
    std::string key, eq, value;
    while (s >> key >> eq >> value && key != "}") out[node + ":" + key.substr(1, key.size() - 2)] = std::stod(value);
  }
  return out;
}

// The "params" list of the filter-chain's controls in pw-dump's JSON: "node:Control", value, ...
std::map<std::string, double> dumpedControls(const std::string& json) {
  std::map<std::string, double> out;
  // The Props entry "params": [ "preamp:Freq", 0.0, ... ] (PropInfo names the controls too).
  std::size_t at = 0;
  for (;;) {
    at = json.find("\"preamp:Freq\",", at + 1);
    if (at == std::string::npos) return out;
    const auto before = json.find_last_not_of(" \n", at - 1);
    if (json[before] == '[') break;
  }
  std::string list = json.substr(at, json.find(']', at) - at);
  for (char& c : list)
    if (c == ',' || c == '\n') c = ' ';
  std::istringstream s(list);
  std::string key, value;
  while (s >> key >> value) out[key.substr(1, key.size() - 2)] = std::stod(value);
  return out;
}

struct Daemon {
  pid_t pid = 0;
  ~Daemon() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 40 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
  }
};

}  // namespace

TEST(PipewireDropIn, TheFilterChainModuleLoadsItWithTheWrittenValues) {
  for (const char* tool : {AUTOEQ_PIPEWIRE, AUTOEQ_PW_DUMP, AUTOEQ_PW_CLI, AUTOEQ_PW_LINK})
    if (std::string(tool).empty()) GTEST_SKIP() << "PipeWire (pipewire, pw-dump, pw-cli, pw-link) is not installed";
  TempDir dir;
  const RunResult r = runIn(dir, AUTOEQ_PROGRAM, "--formats bells,pipewire,fir --eq-rate 44100,48000 --fir-taps 2048 --out o");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dropIn = slurp(dir.file("o/pipewire-ameq.conf"));
  ASSERT_EQ(std::system(("mkdir -p '" + dir.file("conf/ameq.conf.d") + "' '" + dir.file("run") + "' && cp '" +
                         dir.file("o/pipewire-ameq.conf") + "' '" + dir.file("conf/ameq.conf.d/") + "'").c_str()),
            0);
  std::ofstream(dir.file("conf/ameq.conf")) << kDaemonConf;
  const std::string env = "XDG_RUNTIME_DIR='" + dir.file("run") + "' PIPEWIRE_RUNTIME_DIR='" + dir.file("run") + "' ";
  Daemon daemon;
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && " + env + "PIPEWIRE_DEBUG=3 PIPEWIRE_CONFIG_DIR='" + dir.file("conf") + "' '" +
                         AUTOEQ_PIPEWIRE + "' -c ameq.conf >daemon.log 2>&1 & echo $! >'" + dir.file("daemon.pid") + "'")
                            .c_str()),
            0);
  daemon.pid = std::stoi(slurp(dir.file("daemon.pid")));
  for (int i = 0; i < 100 && !exists(dir.file("run/pipewire-0")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(exists(dir.file("run/pipewire-0"))) << slurp(dir.file("daemon.log"));
  const RunResult dump = runIn(dir, "timeout", "10 '" AUTOEQ_PW_DUMP "'", env);
  ASSERT_EQ(dump.status, 0) << dump.err << slurp(dir.file("daemon.log"));
  // The daemon is still there: a drop-in the module refuses stops it ("failed to create context").
  EXPECT_EQ(kill(daemon.pid, 0), 0) << slurp(dir.file("daemon.log"));
  EXPECT_NE(dump.out.find("\"node.name\": \"effect_input.ameq\""), std::string::npos);

  const std::map<std::string, double> written = dropInControls(dropIn), graph = dumpedControls(dump.out);
  ASSERT_GT(written.size(), 9u);
  ASSERT_EQ(graph.size(), written.size()) << dump.out.substr(0, 2000);
  for (const auto& kv : written) {
    ASSERT_TRUE(graph.count(kv.first)) << kv.first;
    // The graph holds floats, which pw-dump prints with six decimals.
    EXPECT_NEAR(graph.at(kv.first), static_cast<float>(kv.second), 5e-7 + 1e-7 * std::fabs(kv.second)) << kv.first;
  }
  EXPECT_EQ(graph.at("preamp:Gain"), readAsPipewireParamEq(slurp(dir.file("o/bells.txt"))).preamp);
  // The convolver's node is in the graph, with the FIR of each rate (PipeWire opens the closest
  // to the graph's rate when the graph runs).
  EXPECT_NE(dropIn.find("label = convolver config = { filename = [ \"" + dir.file("o/fir_44100.wav")), std::string::npos)
      << dropIn;
  EXPECT_TRUE(exists(dir.file("o/fir_48000.wav")));

  // Running: each stream's ports set up as a session manager sets them, the chain's output linked
  // to the null sink. The graph runs at 48000 Hz, so the convolver takes fir_48000.wav: 2048 taps
  // (fir_44100.wav has 1882).
  const char* format = "\"format\": { \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": \"F32P\", "
                       "\"rate\": 48000, \"channels\": 2, \"position\": [ \"FL\", \"FR\" ] }";
  for (const auto& [node, direction] : std::vector<std::pair<std::string, std::string>>{
           {"ameq-null-sink", "Input"}, {"effect_input.ameq", "Input"}, {"effect_output.ameq", "Output"}}) {
    const std::string id = nodeId(dump.out, node);
    ASSERT_FALSE(id.empty()) << node;
    const std::string config = "'{ \"direction\": \"" + direction + "\", \"mode\": \"dsp\", " + format + " }'";
    ASSERT_EQ(runIn(dir, AUTOEQ_PW_CLI, "set-param " + id + " PortConfig " + config, env).status, 0) << node;
  }
  for (const char* ch : {"FL", "FR"})
    ASSERT_EQ(runIn(dir, AUTOEQ_PW_LINK, std::string("effect_output.ameq:output_") + ch + " ameq-null-sink:playback_" + ch,
                    env).status,
              0)
        << slurp(dir.file("stderr.txt"));
  std::string log;
  for (int i = 0; i < 100 && (log = slurp(dir.file("daemon.log"))).find("using n_samples:") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(log.find("instantiate convolver 0 rate:48000"), std::string::npos) << log;
  EXPECT_NE(log.find("using n_samples:2048 "), std::string::npos) << log;
  EXPECT_EQ(log.find("Can't open"), std::string::npos) << log;
}
