// The one privileged thing the tool does, done first and then given up.
//
// The address probe sends an ICMP echo. Where net.ipv4.ping_group_range lets the user open a
// ping socket, that needs no privilege at all. Where it does not, the probe needs a raw socket,
// which the package allows by giving the programs the file capability cap_net_raw. Both
// programs therefore open that raw socket as the very first step of main, while they still hold
// the capability, and then give up every capability for good: the GUI and every library it
// loads run without any. The probes reuse the socket kept here.
//
// A program run by root keeps root's powers: root needs no capability for the probe, and a
// root process without capabilities could no longer read the display's authority file when
// started with sudo.
#pragma once

namespace kzd {

struct EchoPrivilege {
  bool rawSocketKept = false;        // a raw ICMP socket was opened for the probes to come
  bool capabilitiesDropped = false;  // the process held capabilities and gave them all up
};

// Call first in main, before anything reads arguments, the environment or files. Does nothing
// visible where the program holds no capability.
EchoPrivilege OpenEchoSocketAndDropCapabilities();

// The raw ICMP socket kept at start-up; -1 when none was kept.
int KeptRawEchoSocket();

}  // namespace kzd
