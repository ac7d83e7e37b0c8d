/*
 * Names of the eleven alert wave files. The synthesizer chooses a sound's notes by comparing a
 * given name's text against these constants, so a caller may pass any string with the same text.
 */
#pragma once

namespace vqv {

// Wave files of the sounds folder.
namespace SoundFile {
inline constexpr char Join[] = "PXM_call.wav";
inline constexpr char Leave[] = "PXM_Participantleave.wav";
inline constexpr char FileSent[] = "PXM_Filesent.wav";
inline constexpr char FileHere[] = "PXM_Filehere.wav";
inline constexpr char ChatHere[] = "PXM_Chathere.wav";
inline constexpr char BuddyOnline[] = "PXM_Buddyonline.wav";
inline constexpr char BuddyLeave[] = "PXM_Buddyleave.wav";
inline constexpr char ButtonClick[] = "PXM_Buttonclick.wav";
inline constexpr char Popup[] = "PXM_Popup.wav";
inline constexpr char Locked[] = "PXM_Locked.wav";
inline constexpr char Busy[] = "PXM_Busy.wav";
} // namespace SoundFile

} // namespace vqv
