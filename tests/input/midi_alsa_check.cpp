// MIDI input through the ALSA sequencer: a port of another client becomes a
// device, its notes and pedals reach the state table from the receiving
// thread, velocity 0 releases, and nothing arrives after closing. Runs only
// where the sequencer exists.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/input.h"

namespace {

class SequencerSender {
 public:
  bool Open() {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return false;
    snd_seq_set_client_name(seq_, "kvo test keyboard");
    port_ = snd_seq_create_simple_port(seq_, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return port_ >= 0;
  }
  ~SequencerSender() {
    if (seq_) snd_seq_close(seq_);
  }
  void Note(int channel, int note, int velocity) {
    snd_seq_event_t ev = Start();
    snd_seq_ev_set_noteon(&ev, channel, note, velocity);
    snd_seq_event_output_direct(seq_, &ev);
  }
  void NoteOff(int channel, int note) {
    snd_seq_event_t ev = Start();
    snd_seq_ev_set_noteoff(&ev, channel, note, 0);
    snd_seq_event_output_direct(seq_, &ev);
  }
  void Control(int channel, int controller, int value) {
    snd_seq_event_t ev = Start();
    snd_seq_ev_set_controller(&ev, channel, controller, value);
    snd_seq_event_output_direct(seq_, &ev);
  }

 private:
  snd_seq_event_t Start() {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_source(&ev, port_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    return ev;
  }
  snd_seq_t *seq_ = nullptr;
  int port_ = -1;
};

// Waits up to a second for any device's item to reach `value`; returns the device or -1.
int WaitFor(int item, uint8_t value, int device = -1) {
  for (int tries = 0; tries < 1000; ++tries) {
    for (int d = 0; d < kMidiInDevices; ++d) {
      if ((device < 0 || d == device) && MidiInValue(d, item) == value) return d;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

TEST(MidiInAlsa, NotesAndPedalsReachTheStateTable) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer on this machine";
  SequencerSender sender;
  ASSERT_TRUE(sender.Open());
  MidiInClearState();
  const int opened = MidiInOpenDevices(8);
  ASSERT_GE(opened, 1);
  ASSERT_LE(opened, 8);

  sender.Note(3, 61, 100);
  const int device = WaitFor(61, 100);
  ASSERT_GE(device, 0);
  ASSERT_LT(device, opened);
  sender.Note(3, 61, 0);  // velocity 0 releases
  EXPECT_EQ(WaitFor(61, 0, device), device);
  sender.Note(0, 62, 5);
  EXPECT_EQ(WaitFor(62, 5, device), device);
  sender.NoteOff(0, 62);
  EXPECT_EQ(WaitFor(62, 0, device), device);
  sender.Control(9, 67, 127);
  sender.Control(9, 66, 40);
  sender.Control(9, 64, 90);
  EXPECT_EQ(WaitFor(253, 127, device), device);
  EXPECT_EQ(WaitFor(254, 40, device), device);
  EXPECT_EQ(WaitFor(255, 90, device), device);

  MidiInCloseDevices();
  sender.Note(0, 70, 99);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(MidiInValue(device, 70), 0);
}

TEST(MidiInAlsa, NoSequencerMeansNoDevices) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has a sequencer";
  EXPECT_EQ(MidiInOpenDevices(8), 0);
  MidiInCloseDevices();  // closing what never opened is harmless
  EXPECT_EQ(MidiInOpenDevices(8), 0);
}

}  // namespace
