// MIDI input through the ALSA sequencer: every readable port of another
// client (up to eight) is subscribed to one port of ours, and a thread of our
// own turns the notes and pedals it receives into the MIDI state table.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

#include "platform/input.h"

namespace {
struct Source {
  int client = -1;
  int port = -1;
};

// The sequencer connection and the receiving thread. The thread reads only
// what MidiInOpenDevices set before starting it and what stays fixed until
// MidiInCloseDevices has joined it.
struct AlsaMidiIn {
  snd_seq_t *seq = nullptr;
  int ownPort = -1;
  int wakeFd = -1;
  std::thread receiver;
  std::array<Source, kMidiInDevices> sources{};
  int sourceCount = 0;
};

AlsaMidiIn midiIn;

int DeviceOf(const snd_seq_addr_t &addr) {
  for (int d = 0; d < midiIn.sourceCount; ++d) {
    if (midiIn.sources[d].client == addr.client && midiIn.sources[d].port == addr.port) return d;
  }
  return -1;
}

uint8_t Data(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

void Handle(const snd_seq_event_t &ev) {
  const int device = DeviceOf(ev.source);
  if (device < 0) return;
  switch (ev.type) {
    case SND_SEQ_EVENT_NOTEON:
      MidiInShortMessage(device, 0x90 | (ev.data.note.channel & 0x0f), Data(ev.data.note.note),
                         Data(ev.data.note.velocity));
      break;
    case SND_SEQ_EVENT_NOTEOFF:
      MidiInShortMessage(device, 0x80 | (ev.data.note.channel & 0x0f), Data(ev.data.note.note), 0);
      break;
    case SND_SEQ_EVENT_CONTROLLER:
      MidiInShortMessage(device, 0xb0 | (ev.data.control.channel & 0x0f),
                         Data(static_cast<int>(ev.data.control.param)), Data(ev.data.control.value));
      break;
    default:
      break;
  }
}

void Receive() {
  const int n = snd_seq_poll_descriptors_count(midiIn.seq, POLLIN);
  std::vector<pollfd> fds(n + 1);
  snd_seq_poll_descriptors(midiIn.seq, fds.data(), n, POLLIN);
  fds[n] = {midiIn.wakeFd, POLLIN, 0};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[n].revents) return;
    snd_seq_event_t *ev = nullptr;
    for (;;) {
      const int r = snd_seq_event_input(midiIn.seq, &ev);
      if (r == -ENOSPC) continue;  // the queue overran; take what follows
      if (r < 0) break;
      if (ev) Handle(*ev);
    }
  }
}

// Readable ports of other clients (not the system's timer and announcements),
// in the order the sequencer lists them.
void FindSources(int maxCount) {
  const int self = snd_seq_client_id(midiIn.seq);
  snd_seq_client_info_t *client;
  snd_seq_port_info_t *port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (midiIn.sourceCount < maxCount && snd_seq_query_next_client(midiIn.seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (midiIn.sourceCount < maxCount && snd_seq_query_next_port(midiIn.seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
      if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      const int p = snd_seq_port_info_get_port(port);
      if (snd_seq_connect_from(midiIn.seq, midiIn.ownPort, id, p) < 0) continue;
      midiIn.sources[midiIn.sourceCount++] = {id, p};
    }
  }
}

void CloseSequencer() {
  if (midiIn.seq) snd_seq_close(midiIn.seq);
  midiIn.seq = nullptr;
  midiIn.ownPort = -1;
  midiIn.sourceCount = 0;
  midiIn.sources = {};
  if (midiIn.wakeFd >= 0) close(midiIn.wakeFd);
  midiIn.wakeFd = -1;
}
}  // namespace

int MidiInOpenDevices(int maxCount) {
  MidiInCloseDevices();
  if (maxCount > kMidiInDevices) maxCount = kMidiInDevices;
  // No sequencer on this machine: no MIDI devices (and no library complaint).
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return 0;
  if (snd_seq_open(&midiIn.seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
    midiIn.seq = nullptr;
    return 0;
  }
  snd_seq_set_client_name(midiIn.seq, "kvo");
  midiIn.ownPort = snd_seq_create_simple_port(midiIn.seq, "kvo input",
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (midiIn.ownPort < 0) {
    CloseSequencer();
    return 0;
  }
  FindSources(maxCount);
  midiIn.wakeFd = eventfd(0, EFD_CLOEXEC);
  if (midiIn.sourceCount == 0 || midiIn.wakeFd < 0) {
    CloseSequencer();
    return 0;
  }
  midiIn.receiver = std::thread(Receive);
  return midiIn.sourceCount;
}

void MidiInCloseDevices() {
  if (midiIn.receiver.joinable()) {
    const uint64_t one = 1;
    const ssize_t written = write(midiIn.wakeFd, &one, sizeof one);
    (void)written;  // an eventfd below its limit always takes the write
    midiIn.receiver.join();
  }
  CloseSequencer();
}
