#!/usr/bin/env python3
"""Writes micarray/HidUsageTable.cpp, the constant usage-page and usage tables.

The names below are those of the published HID Usage Tables (version 1.12) and,
for the power-device and battery-system pages, of the usage tables for HID
power devices (names written there without blanks; battery-system usage 0x84,
the version of the smart-battery standard, is shortened to SpecInfo).  The monitor pages and the
vendor pages carry this library's own names.  Run from anywhere:

    python3 micarray/tools/gen_usage_names.py            # rewrite the table
    python3 micarray/tools/gen_usage_names.py --compare /usr/share/misc/usb.ids
                                                         # list names that differ

The build never runs this script; the generated source is committed.
"""
import os
import re
import sys

PAGES = [
    (0x0001, "Generic Desktop"),
    (0x0002, "Simulation Controls"),
    (0x0003, "VR Controls"),
    (0x0004, "Sports Controls"),
    (0x0005, "Game Controls"),
    (0x0007, "Keyboard"),
    (0x0008, "LEDs"),
    (0x0009, "Button"),
    (0x000A, "Ordinal"),
    (0x000B, "Telephony"),
    (0x000C, "Consumer"),
    (0x000D, "Digitizer"),
    (0x000F, "Physical Interface Device"),
    (0x0010, "Unicode"),
    (0x0014, "Alphnumeric Display"),  # sic: the system's own spelling
    (0x0080, "Monitor"),
    (0x0081, "Monitor Enumerated Values"),
    (0x0082, "VESA Virtual Controls"),
    (0x0083, "VESA Command"),
    (0x0084, "Power Device"),
    (0x0085, "Battery System"),
    (0x008C, "Bar Code Scanner"),
    (0x008D, "Scale Device"),
    (0x0090, "Camera Control"),
    (0x0091, "Arcade Device"),
    (0xFF84, "__APC_Power Device"),
    (0xFF85, "__APC_Battery System"),
    (0xFF99, "Microsoft UC"),
]

# Usage ranges named per page, and the row count each must give.
RANGES = {
    0x0001: ("00-08 30-3C 40-46 80-8D 90-93", 47),
    0x0002: ("00-0C 20-26 B0-D0", 53),
    0x0003: ("00-0A 20-21", 13),
    0x0004: ("00-04 30-39 50-63", 35),
    0x0005: ("00-03 20-37 39", 29),
    0x0007: ("00-A4 E0-E7", 173),
    0x0008: ("00-4D", 78),
    0x0009: ("00", 1),
    0x000A: ("00", 1),
    0x000B: ("00-07 20-30 50-53 70-74 90-9C B0-BF", 63),
    0x000C: ("00-03 20-22 30-36 40-48 60-66 80-9E A0-A4 B0-CB E0-EA F0-F5 100-108 "
             "150-155 160-16A 170-174 180-1A5 200-209 21A-23C", 225),
    0x000D: ("00-0D 20-22 30-46", 40),
    0x0014: ("00-01 20-41", 36),
    0x0084: ("00-05 10-25 30-37 40-47 50-59 60-71", 72),
    0x0085: ("00-09 10-1A 28-2F 40-4B 60-6B 80-8E C0-C2 D0-DD F0-F3", 89),
}

# Published names, one "ID<space>Name" per line.  IDs the published tables mark
# reserved but the ranges above include are named "Reserved", as the tables do.
PUBLISHED = {
0x0001: """
00 Undefined
01 Pointer
02 Mouse
03 Reserved
04 Joystick
05 Game Pad
06 Keyboard
07 Keypad
08 Multi-axis Controller
30 X
31 Y
32 Z
33 Rx
34 Ry
35 Rz
36 Slider
37 Dial
38 Wheel
39 Hat switch
3A Counted Buffer
3B Byte Count
3C Motion Wakeup
40 Vx
41 Vy
42 Vz
43 Vbrx
44 Vbry
45 Vbrz
46 Vno
80 System Control
81 System Power Down
82 System Sleep
83 System Wake Up
84 System Context Menu
85 System Main Menu
86 System App Menu
87 System Menu Help
88 System Menu Exit
89 System Menu Select
8A System Menu Right
8B System Menu Left
8C System Menu Up
8D System Menu Down
90 D-pad Up
91 D-pad Down
92 D-pad Right
93 D-pad Left
""",
0x0002: """
00 Undefined
01 Flight Simulation Device
02 Automobile Simulation Device
03 Tank Simulation Device
04 Spaceship Simulation Device
05 Submarine Simulation Device
06 Sailing Simulation Device
07 Motorcycle Simulation Device
08 Sports Simulation Device
09 Airplane Simulation Device
0A Helicopter Simulation Device
0B Magic Carpet Simulation Device
0C Bicycle Simulation Device
20 Flight Control Stick
21 Flight Stick
22 Cyclic Control
23 Cyclic Trim
24 Flight Yoke
25 Track Control
26 Reserved
B0 Aileron
B1 Aileron Trim
B2 Anti-Torque Control
B3 Autopilot Enable
B4 Chaff Release
B5 Collective Control
B6 Dive Brake
B7 Electronic Countermeasures
B8 Elevator
B9 Elevator Trim
BA Rudder
BB Throttle
BC Flight Communications
BD Flare Release
BE Landing Gear
BF Toe Brake
C0 Trigger
C1 Weapons Arm
C2 Weapons Select
C3 Wing Flaps
C4 Accelerator
C5 Brake
C6 Clutch
C7 Shifter
C8 Steering
C9 Turret Direction
CA Barrel Elevation
CB Dive Plane
CC Ballast
CD Bicycle Crank
CE Handle Bars
CF Front Brake
D0 Rear Brake
""",
0x0003: """
00 Unidentified
01 Belt
02 Body Suit
03 Flexor
04 Glove
05 Head Tracker
06 Head Mounted Display
07 Hand Tracker
08 Oculometer
09 Vest
0A Animatronic Device
20 Stereo Enable
21 Display Enable
""",
0x0004: """
00 Unidentified
01 Baseball Bat
02 Golf Club
03 Rowing Machine
04 Treadmill
30 Oar
31 Slope
32 Rate
33 Stick Speed
34 Stick Face Angle
35 Stick Heel/Toe
36 Stick Follow Through
37 Stick Tempo
38 Stick Type
39 Stick Height
50 Putter
51 1 Iron
52 2 Iron
53 3 Iron
54 4 Iron
55 5 Iron
56 6 Iron
57 7 Iron
58 8 Iron
59 9 Iron
5A 10 Iron
5B 11 Iron
5C Sand Wedge
5D Loft Wedge
5E Power Wedge
5F 1 Wood
60 3 Wood
61 5 Wood
62 7 Wood
63 9 Wood
""",
0x0005: """
00 Undefined
01 3D Game Controller
02 Pinball Device
03 Gun Device
20 Point of View
21 Turn Right/Left
22 Pitch Forward/Backward
23 Roll Right/Left
24 Move Right/Left
25 Move Forward/Backward
26 Move Up/Down
27 Lean Right/Left
28 Lean Forward/Backward
29 Height of POV
2A Flipper
2B Secondary Flipper
2C Bump
2D New Game
2E Shoot Ball
2F Player
30 Gun Bolt
31 Gun Clip
32 Gun Selector
33 Gun Single Shot
34 Gun Burst
35 Gun Automatic
36 Gun Safety
37 Gamepad Fire/Jump
39 Gamepad Trigger
""",
0x0007: r"""
00 Reserved (no event indicated)
01 Keyboard ErrorRollOver
02 Keyboard POSTFail
03 Keyboard ErrorUndefined
04 Keyboard a and A
05 Keyboard b and B
06 Keyboard c and C
07 Keyboard d and D
08 Keyboard e and E
09 Keyboard f and F
0A Keyboard g and G
0B Keyboard h and H
0C Keyboard i and I
0D Keyboard j and J
0E Keyboard k and K
0F Keyboard l and L
10 Keyboard m and M
11 Keyboard n and N
12 Keyboard o and O
13 Keyboard p and P
14 Keyboard q and Q
15 Keyboard r and R
16 Keyboard s and S
17 Keyboard t and T
18 Keyboard u and U
19 Keyboard v and V
1A Keyboard w and W
1B Keyboard x and X
1C Keyboard y and Y
1D Keyboard z and Z
1E Keyboard 1 and !
1F Keyboard 2 and @
20 Keyboard 3 and #
21 Keyboard 4 and $
22 Keyboard 5 and %
23 Keyboard 6 and ^
24 Keyboard 7 and &
25 Keyboard 8 and *
26 Keyboard 9 and (
27 Keyboard 0 and )
28 Keyboard Return (ENTER)
29 Keyboard ESCAPE
2A Keyboard DELETE (Backspace)
2B Keyboard Tab
2C Keyboard Spacebar
2D Keyboard - and (underscore)
2E Keyboard = and +
2F Keyboard [ and {
30 Keyboard ] and }
31 Keyboard \ and |
32 Keyboard Non-US # and ~
33 Keyboard ; and :
34 Keyboard ' and "
35 Keyboard Grave Accent and Tilde
36 Keyboard , and <
37 Keyboard . and >
38 Keyboard / and ?
39 Keyboard Caps Lock
3A Keyboard F1
3B Keyboard F2
3C Keyboard F3
3D Keyboard F4
3E Keyboard F5
3F Keyboard F6
40 Keyboard F7
41 Keyboard F8
42 Keyboard F9
43 Keyboard F10
44 Keyboard F11
45 Keyboard F12
46 Keyboard PrintScreen
47 Keyboard Scroll Lock
48 Keyboard Pause
49 Keyboard Insert
4A Keyboard Home
4B Keyboard PageUp
4C Keyboard Delete Forward
4D Keyboard End
4E Keyboard PageDown
4F Keyboard RightArrow
50 Keyboard LeftArrow
51 Keyboard DownArrow
52 Keyboard UpArrow
53 Keypad Num Lock and Clear
54 Keypad /
55 Keypad *
56 Keypad -
57 Keypad +
58 Keypad ENTER
59 Keypad 1 and End
5A Keypad 2 and Down Arrow
5B Keypad 3 and PageDn
5C Keypad 4 and Left Arrow
5D Keypad 5
5E Keypad 6 and Right Arrow
5F Keypad 7 and Home
60 Keypad 8 and Up Arrow
61 Keypad 9 and PageUp
62 Keypad 0 and Insert
63 Keypad . and Delete
64 Keyboard Non-US \ and |
65 Keyboard Application
66 Keyboard Power
67 Keypad =
68 Keyboard F13
69 Keyboard F14
6A Keyboard F15
6B Keyboard F16
6C Keyboard F17
6D Keyboard F18
6E Keyboard F19
6F Keyboard F20
70 Keyboard F21
71 Keyboard F22
72 Keyboard F23
73 Keyboard F24
74 Keyboard Execute
75 Keyboard Help
76 Keyboard Menu
77 Keyboard Select
78 Keyboard Stop
79 Keyboard Again
7A Keyboard Undo
7B Keyboard Cut
7C Keyboard Copy
7D Keyboard Paste
7E Keyboard Find
7F Keyboard Mute
80 Keyboard Volume Up
81 Keyboard Volume Down
82 Keyboard Locking Caps Lock
83 Keyboard Locking Num Lock
84 Keyboard Locking Scroll Lock
85 Keypad Comma
86 Keypad Equal Sign
87 Keyboard International1
88 Keyboard International2
89 Keyboard International3
8A Keyboard International4
8B Keyboard International5
8C Keyboard International6
8D Keyboard International7
8E Keyboard International8
8F Keyboard International9
90 Keyboard LANG1
91 Keyboard LANG2
92 Keyboard LANG3
93 Keyboard LANG4
94 Keyboard LANG5
95 Keyboard LANG6
96 Keyboard LANG7
97 Keyboard LANG8
98 Keyboard LANG9
99 Keyboard Alternate Erase
9A Keyboard SysReq/Attention
9B Keyboard Cancel
9C Keyboard Clear
9D Keyboard Prior
9E Keyboard Return
9F Keyboard Separator
A0 Keyboard Out
A1 Keyboard Oper
A2 Keyboard Clear/Again
A3 Keyboard CrSel/Props
A4 Keyboard ExSel
E0 Keyboard LeftControl
E1 Keyboard LeftShift
E2 Keyboard LeftAlt
E3 Keyboard Left GUI
E4 Keyboard RightControl
E5 Keyboard RightShift
E6 Keyboard RightAlt
E7 Keyboard Right GUI
""",
0x0008: """
00 Undefined
01 Num Lock
02 Caps Lock
03 Scroll Lock
04 Compose
05 Kana
06 Power
07 Shift
08 Do Not Disturb
09 Mute
0A Tone Enable
0B High Cut Filter
0C Low Cut Filter
0D Equalizer Enable
0E Sound Field On
0F Surround On
10 Repeat
11 Stereo
12 Sampling Rate Detect
13 Spinning
14 CAV
15 CLV
16 Recording Format Detect
17 Off-Hook
18 Ring
19 Message Waiting
1A Data Mode
1B Battery Operation
1C Battery OK
1D Battery Low
1E Speaker
1F Head Set
20 Hold
21 Microphone
22 Coverage
23 Night Mode
24 Send Calls
25 Call Pickup
26 Conference
27 Stand-by
28 Camera On
29 Camera Off
2A On-Line
2B Off-Line
2C Busy
2D Ready
2E Paper-Out
2F Paper-Jam
30 Remote
31 Forward
32 Reverse
33 Stop
34 Rewind
35 Fast Forward
36 Play
37 Pause
38 Record
39 Error
3A Usage Selected Indicator
3B Usage In Use Indicator
3C Usage Multi Mode Indicator
3D Indicator On
3E Indicator Flash
3F Indicator Slow Blink
40 Indicator Fast Blink
41 Indicator Off
42 Flash On Time
43 Slow Blink On Time
44 Slow Blink Off Time
45 Fast Blink On Time
46 Fast Blink Off Time
47 Usage Indicator Color
48 Indicator Red
49 Indicator Green
4A Indicator Amber
4B Generic Indicator
4C System Suspend
4D External Power Connected
""",
# Pages 0x0009 and 0x000A name only usage 0, with this system's own words.
0x0009: """
00 No Button Pressed
""",
0x000A: """
00 Unused
""",
0x000B: """
00 Unassigned
01 Phone
02 Answering Machine
03 Message Controls
04 Handset
05 Headset
06 Telephony Key Pad
07 Programmable Button
20 Hook Switch
21 Flash
22 Feature
23 Hold
24 Redial
25 Transfer
26 Drop
27 Park
28 Forward Calls
29 Alternate Function
2A Line
2B Speaker Phone
2C Conference
2D Ring Enable
2E Ring Select
2F Phone Mute
30 Caller ID
50 Speed Dial
51 Store Number
52 Recall Number
53 Phone Directory
70 Voice Mail
71 Screen Calls
72 Do Not Disturb
73 Message
74 Answer On/Off
90 Inside Dial Tone
91 Outside Dial Tone
92 Inside Ring Tone
93 Outside Ring Tone
94 Priority Ring Tone
95 Inside Ringback
96 Priority Ringback
97 Line Busy Tone
98 Reorder Tone
99 Call Waiting Tone
9A Confirmation Tone 1
9B Confirmation Tone 2
9C Tones Off
B0 Phone Key 0
B1 Phone Key 1
B2 Phone Key 2
B3 Phone Key 3
B4 Phone Key 4
B5 Phone Key 5
B6 Phone Key 6
B7 Phone Key 7
B8 Phone Key 8
B9 Phone Key 9
BA Phone Key Star
BB Phone Key Pound
BC Phone Key A
BD Phone Key B
BE Phone Key C
BF Phone Key D
""",
0x000C: """
00 Unassigned
01 Consumer Control
02 Numeric Key Pad
03 Programmable Buttons
20 +10
21 +100
22 AM/PM
30 Power
31 Reset
32 Sleep
33 Sleep After
34 Sleep Mode
35 Illumination
36 Function Buttons
40 Menu
41 Menu Pick
42 Menu Up
43 Menu Down
44 Menu Left
45 Menu Right
46 Menu Escape
47 Menu Value Increase
48 Menu Value Decrease
60 Data On Screen
61 Closed Caption
62 Closed Caption Select
63 VCR/TV
64 Broadcast Mode
65 Snapshot
66 Still
80 Selection
81 Assign Selection
82 Mode Step
83 Recall Last
84 Enter Channel
85 Order Movie
86 Channel
87 Media Selection
88 Media Select Computer
89 Media Select TV
8A Media Select WWW
8B Media Select DVD
8C Media Select Telephone
8D Media Select Program Guide
8E Media Select Video Phone
8F Media Select Games
90 Media Select Messages
91 Media Select CD
92 Media Select VCR
93 Media Select Tuner
94 Quit
95 Help
96 Media Select Tape
97 Media Select Cable
98 Media Select Satellite
99 Media Select Security
9A Media Select Home
9B Media Select Call
9C Channel Increment
9D Channel Decrement
9E Media Select SAP
A0 VCR Plus
A1 Once
A2 Daily
A3 Weekly
A4 Monthly
B0 Play
B1 Pause
B2 Record
B3 Fast Forward
B4 Rewind
B5 Scan Next Track
B6 Scan Previous Track
B7 Stop
B8 Eject
B9 Random Play
BA Select Disc
BB Enter Disc
BC Repeat
BD Tracking
BE Track Normal
BF Slow Tracking
C0 Frame Forward
C1 Frame Back
C2 Mark
C3 Clear Mark
C4 Repeat From Mark
C5 Return To Mark
C6 Search Mark Forward
C7 Search Mark Backwards
C8 Counter Reset
C9 Show Counter
CA Tracking Increment
CB Tracking Decrement
E0 Volume
E1 Balance
E2 Mute
E3 Bass
E4 Treble
E5 Bass Boost
E6 Surround Mode
E7 Loudness
E8 MPX
E9 Volume Increment
EA Volume Decrement
F0 Speed Select
F1 Playback Speed
F2 Standard Play
F3 Long Play
F4 Extended Play
F5 Slow
100 Fan Enable
101 Fan Speed
102 Light Enable
103 Light Illumination Level
104 Climate Control Enable
105 Room Temperature
106 Security Enable
107 Fire Alarm
108 Police Alarm
150 Balance Right
151 Balance Left
152 Bass Increment
153 Bass Decrement
154 Treble Increment
155 Treble Decrement
160 Speaker System
161 Channel Left
162 Channel Right
163 Channel Center
164 Channel Front
165 Channel Center Front
166 Channel Side
167 Channel Surround
168 Channel Low Frequency Enhancement
169 Channel Top
16A Channel Unknown
170 Sub-channel
171 Sub-channel Increment
172 Sub-channel Decrement
173 Alternate Audio Increment
174 Alternate Audio Decrement
180 Application Launch Buttons
181 AL Launch Button Configuration Tool
182 AL Programmable Button Configuration
183 AL Consumer Control Configuration
184 AL Word Processor
185 AL Text Editor
186 AL Spreadsheet
187 AL Graphics Editor
188 AL Presentation App
189 AL Database App
18A AL Email Reader
18B AL Newsreader
18C AL Voicemail
18D AL Contacts/Address Book
18E AL Calendar/Schedule
18F AL Task/Project Manager
190 AL Log/Journal/Timecard
191 AL Checkbook/Finance
192 AL Calculator
193 AL A/V Capture/Playback
194 AL Local Machine Browser
195 AL LAN/WAN Browser
196 AL Internet Browser
197 AL Remote Networking/ISP Connect
198 AL Network Conference
199 AL Network Chat
19A AL Telephony/Dialer
19B AL Logon
19C AL Logoff
19D AL Logon/Logoff
19E AL Terminal Lock/Screensaver
19F AL Control Panel
1A0 AL Command Line Processor/Run
1A1 AL Process/Task Manager
1A2 AL Select Task/Application
1A3 AL Next Task/Application
1A4 AL Previous Task/Application
1A5 AL Preemptive Halt Task/Application
200 Generic GUI Application Controls
201 AC New
202 AC Open
203 AC Close
204 AC Exit
205 AC Maximize
206 AC Minimize
207 AC Save
208 AC Print
209 AC Properties
21A AC Undo
21B AC Copy
21C AC Cut
21D AC Paste
21E AC Select All
21F AC Find
220 AC Find and Replace
221 AC Search
222 AC Go To
223 AC Home
224 AC Back
225 AC Forward
226 AC Stop
227 AC Refresh
228 AC Previous Link
229 AC Next Link
22A AC Bookmarks
22B AC History
22C AC Subscriptions
22D AC Zoom In
22E AC Zoom Out
22F AC Zoom
230 AC Full Screen View
231 AC Normal View
232 AC View Toggle
233 AC Scroll Up
234 AC Scroll Down
235 AC Scroll
236 AC Pan Left
237 AC Pan Right
238 AC Pan
239 AC New Window
23A AC Tile Horizontally
23B AC Tile Vertically
23C AC Format
""",
0x000D: """
00 Undefined
01 Digitizer
02 Pen
03 Light Pen
04 Touch Screen
05 Touch Pad
06 White Board
07 Coordinate Measuring Machine
08 3D Digitizer
09 Stereo Plotter
0A Articulated Arm
0B Armature
0C Multiple Point Digitizer
0D Free Space Wand
20 Stylus
21 Puck
22 Finger
30 Tip Pressure
31 Barrel Pressure
32 In Range
33 Touch
34 Untouch
35 Tap
36 Quality
37 Data Valid
38 Transducer Index
39 Tablet Function Keys
3A Program Change Keys
3B Battery Strength
3C Invert
3D X Tilt
3E Y Tilt
3F Azimuth
40 Altitude
41 Twist
42 Tip Switch
43 Secondary Tip Switch
44 Barrel Switch
45 Eraser
46 Tablet Pick
""",
0x0014: """
00 Undefined
01 Alphanumeric Display
20 Display Attributes Report
21 ASCII Character Set
22 Data Read Back
23 Font Read Back
24 Display Control Report
25 Clear Display
26 Display Enable
27 Screen Saver Delay
28 Screen Saver Enable
29 Vertical Scroll
2A Horizontal Scroll
2B Character Report
2C Display Data
2D Display Status
2E Stat Not Ready
2F Stat Ready
30 Err Not a loadable character
31 Err Font data cannot be read
32 Cursor Position Report
33 Row
34 Column
35 Rows
36 Columns
37 Cursor Pixel Positioning
38 Cursor Mode
39 Cursor Enable
3A Cursor Blink
3B Font Report
3C Font Data
3D Character Width
3E Character Height
3F Character Spacing Horizontal
40 Character Spacing Vertical
41 Unicode Character Set
""",
0x0084: """
00 Undefined
01 iName
02 PresentStatus
03 ChangedStatus
04 UPS
05 PowerSupply
10 BatterySystem
11 BatterySystemID
12 Battery
13 BatteryID
14 Charger
15 ChargerID
16 PowerConverter
17 PowerConverterID
18 OutletSystem
19 OutletSystemID
1A Input
1B InputID
1C Output
1D OutputID
1E Flow
1F FlowID
20 Outlet
21 OutletID
22 Gang
23 GangID
24 PowerSummary
25 PowerSummaryID
30 Voltage
31 Current
32 Frequency
33 ApparentPower
34 ActivePower
35 PercentLoad
36 Temperature
37 Humidity
40 ConfigVoltage
41 ConfigCurrent
42 ConfigFrequency
43 ConfigApparentPower
44 ConfigActivePower
45 ConfigPercentLoad
46 ConfigTemperature
47 ConfigHumidity
50 SwitchOnControl
51 SwitchOffControl
52 ToggleControl
53 LowVoltageTransfer
54 HighVoltageTransfer
55 DelayBeforeReboot
56 DelayBeforeStartup
57 DelayBeforeShutdown
58 Test
59 ModuleReset
60 Present
61 Good
62 InternalFailure
63 VoltageOutOfRange
64 FrequencyOutOfRange
65 Overload
66 OverCharged
67 OverTemperature
68 ShutdownRequested
69 ShutdownImminent
6A Reserved
6B SwitchOn/Off
6C Switchable
6D Used
6E Boost
6F Buck
70 Initialized
71 Tested
""",
0x0085: """
00 Undefined
01 SMBBatteryMode
02 SMBBatteryStatus
03 SMBAlarmWarning
04 SMBChargerMode
05 SMBChargerStatus
06 SMBChargerSpecInfo
07 SMBSelectorState
08 SMBSelectorPresets
09 SMBSelectorInfo
10 OptionalMfgFunction1
11 OptionalMfgFunction2
12 OptionalMfgFunction3
13 OptionalMfgFunction4
14 OptionalMfgFunction5
15 ConnectionToSMBus
16 OutputConnection
17 ChargerConnection
18 BatteryInsertion
19 Usenext
1A OKToUse
28 ManufacturerAccess
29 RemainingCapacityLimit
2A RemainingTimeLimit
2B AtRate
2C CapacityMode
2D BroadcastToCharger
2E PrimaryBattery
2F ChargeController
40 TerminateCharge
41 TerminateDischarge
42 BelowRemainingCapacityLimit
43 RemainingTimeLimitExpired
44 Charging
45 Discharging
46 FullyCharged
47 FullyDischarged
48 ConditioningFlag
49 AtRateOK
4A SMBErrorCode
4B NeedReplacement
60 AtRateTimeToFull
61 AtRateTimeToEmpty
62 AverageCurrent
63 Maxerror
64 RelativeStateOfCharge
65 AbsoluteStateOfCharge
66 RemainingCapacity
67 FullChargeCapacity
68 RunTimeToEmpty
69 AverageTimeToEmpty
6A AverageTimeToFull
6B CycleCount
80 BattPackModelLevel
81 InternalChargeController
82 PrimaryBatterySupport
83 DesignCapacity
84 SpecInfo
85 ManufacturerDate
86 SerialNumber
87 iManufacturerName
88 iDevicename
89 iDeviceChemistery
8A ManufacturerData
8B Rechargable
8C WarningCapacityLimit
8D CapacityGranularity1
8E CapacityGranularity2
C0 InhibitCharge
C1 EnablePolling
C2 ResetToZero
D0 ACPresent
D1 BatteryPresent
D2 PowerFail
D3 AlarmInhibited
D4 ThermistorUnderRange
D5 ThermistorHot
D6 ThermistorCold
D7 ThermistorOverRange
D8 VoltageOutOfRange
D9 CurrentOutOfRange
DA CurrentNotRegulated
DB VoltageNotRegulated
DC MasterMode
DD Reserved
F0 ChargerSelectorSupport
F1 ChargerSpec
F2 Level2
F3 Level3
""",
}

# The system's own rows, word for word, in their order.
OWN = {
0x0080: """
00 Undefined
01 Monitor Control
02 EDID Information
03 VDIF Information
04 VESA Version
05 On Screen Display
06 Auto Size Center
07 Polarity Horz Synch
08 Polarity Vert Synch
09 Sync Type
0A Screen Position
0B Horizontal Frequency
0C Vertical Frequency
""",
0x0081: """
00 unassigned
""",
0x0082: """
10 Brightness
12 Contrast
16 Video Gain Red
18 Video Gain Green
1A Video Gain Blue
1C Focus
20 Horizontal Position
22 Horizontal Size
24 Horizontal Pincushion
26 Horizontal Pincushion Balance
28 Horizontal Misconvergence
2A Horizontal Linearity
2C Horizontal Linearity Balance
30 Vertical Position
32 Vertical Size
34 Vertical Pincushion
36 Vertical Pincushion Balance
38 Vertical Misconvergence
3A Vertical Linearity
3C Vertical Linearity Balance
40 Parallelogram Distortion
42 Trapezoidal Distortion
44 Tilt
46 Top Corner Distortion Control
48 Top Corner Distortion Balance
4A Bottom Corner Distortion Control
4C Bottom Corner Distortion Balance
56 Moire Horizontal
58 Moire Vertical
5E Input Level Select
60 Input Source Select
62 Stereo Mode
6C Video Black Level Red
6E Video Black Level Green
70 Video Black Level Blue
""",
0x0083: """
00 Undefined
01 Settings
02 Degauss
""",
0xFF00: """
E9 Base Up
EA Base Down
""",
0xFF99: """
0001 UC display
0081 Local User Name
0082 Local User Status
0083 Date
0084 Time
0085 Call Status
0086 Other Party Name
0087 Other Party Title
0088 Subject
0089 Duration
008A Number
008B Other Party Number
008C Conversation Id
FF00 Vendor Extension
FF01 Vendor Id
FF02 Version
0020 Display Attributes
0035 Rows
0036 Columns
0024 Display Control
0026 Enable Display
0025 Clear Display
FF10 Backlight
FF11 Screen Select
FF17 Icons Control
FF18 Presence Icon
FF19 Modality
FF1A Call Forward Icon
FF1B Voice Mail Icon
FF1C Mute Icon
FF1F Speaker Icon
FF20 Missed Call Icon
FF1E Display Refresh2
0048 Character Attributes
FF21 Display Field
FF22 Text String Followed
FF23 Display Field Position
002B Character Report
FF24 Last Character Report
0064 OC Language Id
0065 OC Display version
FF2C Display data
""",
}

# Rows per page of the system's own pages, as a check on the text above.
OWN_COUNTS = {0x0080: 13, 0x0081: 1, 0x0082: 35, 0x0083: 3, 0xFF00: 2, 0xFF99: 42}

# Page order of the usage table; 0xFF84 and 0xFF85 repeat 0x0084 and 0x0085.
USAGE_PAGE_ORDER = [0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0007, 0x0008, 0x0009,
                    0x000A, 0x000B, 0x000C, 0x000D, 0x0014, 0x0080, 0x0081, 0x0082,
                    0x0083, 0x0084, 0x0085, 0xFF00, 0xFF84, 0xFF85, 0xFF99]
COPIES = {0xFF84: 0x0084, 0xFF85: 0x0085}
TOTAL_ROWS = 1212


def parse_rows(text):
    rows = []
    for line in text.strip("\n").split("\n"):
        usage, name = line.split(" ", 1)
        rows.append((int(usage, 16), name))
    return rows


def expand(spec):
    out = []
    for part in spec.split():
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo, 16), int(hi or lo, 16) + 1))
    return out


def build_rows():
    rows = {}
    for page, text in PUBLISHED.items():
        named = parse_rows(text)
        spec, count = RANGES[page]
        wanted = expand(spec)
        got = [u for u, _ in named]
        if got != wanted or len(got) != count:
            missing = sorted(set(wanted) - set(got))
            extra = sorted(set(got) - set(wanted))
            sys.exit(f"page {page:04X}: rows do not match ranges "
                     f"(missing {[hex(u) for u in missing]}, extra {[hex(u) for u in extra]}, "
                     f"{len(got)} rows, {count} wanted)")
        rows[page] = named
    for page, text in OWN.items():
        rows[page] = parse_rows(text)
        if len(rows[page]) != OWN_COUNTS[page]:
            sys.exit(f"page {page:04X}: {len(rows[page])} rows, {OWN_COUNTS[page]} wanted")
    for copy, original in COPIES.items():
        rows[copy] = rows[original]
    table = [(page, usage, name) for page in USAGE_PAGE_ORDER for usage, name in rows[page]]
    pairs = {(p, u) for p, u, _ in table}
    if len(pairs) != len(table):
        sys.exit("a page and usage pair occurs twice")
    if len(table) != TOTAL_ROWS:
        sys.exit(f"{len(table)} rows, {TOTAL_ROWS} wanted")
    for _, _, name in table:
        if not name.isascii() or not name.isprintable():
            sys.exit(f"name is not printable ASCII: {name!r}")
    return table


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render(table):
    out = []
    out.append("// Generated by micarray/tools/gen_usage_names.py; edit the names there.")
    out.append("#include \"HidUsageNames.h\"")
    out.append("")
    out.append("namespace {")
    out.append("")
    out.append(f"constexpr UsagePageEntry kUsagePages[{len(PAGES)}] = {{")
    for page, name in PAGES:
        out.append(f"    {{0x{page:04X}, {c_string(name)}}},")
    out.append("};")
    out.append("")
    out.append(f"constexpr UsageEntry kUsages[{len(table)}] = {{")
    current = None
    for page, usage, name in table:
        if page != current:
            if current is not None:
                out.append("")
            label = dict(PAGES).get(page, "Vendor-defined")
            if page in COPIES:
                label += f" (page {COPIES[page]:04X} again)"
            out.append(f"    // {label}")
            current = page
        out.append(f"    {{0x{page:04X}, 0x{usage:04X}, {c_string(name)}}},")
    out.append("};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("std::span<const UsagePageEntry> usagePageTable() { return kUsagePages; }")
    out.append("")
    out.append("std::span<const UsageEntry> usageTable() { return kUsages; }")
    out.append("")
    return "\n".join(out)


def load_usb_ids(path):
    pages = {}
    page = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^HUT ([0-9a-fA-F]+)\s+(.*)$", line)
            if m:
                page = int(m.group(1), 16)
                pages[page] = {}
                continue
            if not line.startswith("\t"):
                page = None
                continue
            m = re.match(r"^\t([0-9a-fA-F]+)\s+(.*)$", line)
            if m and page is not None:
                pages[page][int(m.group(1), 16)] = m.group(2)
    return pages


def compare(table, path):
    ids = load_usb_ids(path)
    for page, usage, name in table:
        if page not in PUBLISHED:
            continue
        theirs = ids.get(page, {}).get(usage)
        if theirs is None:
            print(f"{page:04X}:{usage:04X}  {name!r}  (usb.ids lacks it)")
        elif theirs != name:
            print(f"{page:04X}:{usage:04X}  {name!r}  (usb.ids: {theirs!r})")


def main():
    table = build_rows()
    if len(sys.argv) == 3 and sys.argv[1] == "--compare":
        compare(table, sys.argv[2])
        return
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "HidUsageTable.cpp")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write(render(table))


if __name__ == "__main__":
    main()
