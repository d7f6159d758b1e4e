#!/usr/bin/env python3
"""Writes layout/XML_MAINWND.xml, the main window, 1340 x 707.

The window repeats one strip per channel and one column per EQ band; this script keeps
their geometry in one place. Run it after changing a position, then look at the window
(scripts/screenshots). The control ids come from ui/mainwnd/MainIds.h, where the program
finds its controls by them: base + channel index or base + band index.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
# The control ids, read from the header the program finds its controls by.
IDS_HEADER = os.path.join(HERE, "..", "..", "ui", "mainwnd", "MainIds.h")


def read_ids(path):
    ids = {}
    with open(path, encoding="utf-8") as f:
        for name, value in re.findall(r"inline constexpr int (kId\w+) = (\d+);", f.read()):
            ids[name[3:]] = int(value)
    return ids


ID = read_ids(IDS_HEADER)

CHANNELS = 6
BANDS = 31
# Strips left to right are CH1..CH6: channel indexes 2, 3, 4, 5, 0, 1.
STRIP_ORDER = [2, 3, 4, 5, 0, 1]
LABEL = {0: "CH5", 1: "CH6", 2: "CH1", 3: "CH2", 4: "CH3", 5: "CH4"}
# The seven range labels of the band rows, with the first band of each.
RANGES = [("超低音", 0, 4, "#8e6cd8ff"), ("低音", 4, 9, "#5a8fe0ff"), ("中低音", 9, 13, "#3fb6c8ff"),
          ("中音", 13, 18, "#4cc47aff"), ("中高音", 18, 22, "#c8c84aff"), ("高音", 22, 27, "#e0a040ff"),
          ("超高音", 27, 31, "#e06a5aff")]
THUMB_COLOURS = ["#ffffff", "#ffe08a", "#a0e0ff", "#ffb0d0", "#b0ffb0", "#ffd0a0"]
SLOPES = ["6dB/Oct", "12dB/Oct", "18dB/Oct", "24dB/Oct", "30dB/Oct", "36dB/Oct", "42dB/Oct",
          "48dB/Oct", "OFF"]
TYPES = ["Butterworth", "Bessel", "Linkwitz"]
RELEASES = ["Atk*2", "Atk*4", "Atk*6", "Atk*8", "Atk*16", "Atk*32"]

out = []


def w(line, depth):
    out.append("  " * depth + line)


def items(texts, depth):
    w("<items>", depth)
    for t in texts:
        w(f'<item text="{t}"/>', depth + 1)
    w("</items>", depth)


def caption(d):
    w('<caption pos="0,0,1340,35" colorBkgnd="@color/caption">', d)
    w('<img skin="skin_logo_small" pos="10,8,20,20"/>', d + 1)
    w('<text pos="38,0,400,35" text="@string/title" font="@title" valign="middle"/>', d + 1)
    w('<button name="btn_min" pos="-72,4,32,27" skin="_skin.caption_btn" text="–" tip="Minimize"/>', d + 1)
    w('<button name="btn_close" pos="-38,4,32,27" skin="_skin.close" text="×" tip="Close"/>', d + 1)
    w('</caption>', d)


def menu_bar(d):
    w('<window pos="0,35,1340,30" colorBkgnd="@color/panel">', d)
    w(f'<button id="{ID["FileMenu"]}" pos="8,3,84,24" text="File"/>', d + 1)
    w(f'<button id="{ID["ConfigMenu"]}" pos="98,3,84,24" text="Config"/>', d + 1)
    w(f'<button id="{ID["Memory"]}" pos="188,3,84,24" text="Memory"/>', d + 1)
    # The A/B tunes (the active one checked) and the comparison with the box.
    w(f'<skcheckbtn id="{ID["TuneA"]}" name="tune_a" pos="300,3,32,24" skin="skin_state_btn" autoCheck="0" text="A"'
      ' tip="Listen to tune A"/>', d + 1)
    w(f'<skcheckbtn id="{ID["TuneB"]}" name="tune_b" pos="336,3,32,24" skin="skin_state_btn" autoCheck="0" text="B"'
      ' tip="Listen to tune B (a copy of A until you change it)"/>', d + 1)
    w(f'<button id="{ID["Verify"]}" pos="380,3,84,24" text="Verify" tip="Compare the box with the window"/>', d + 1)
    w(f'<button id="{ID["Measure"]}" pos="470,3,84,24" text="Measure"'
      ' tip="Measure the car with a microphone and tune it from the measurement"/>', d + 1)
    w(f'<skcheckbtn id="{ID["ConnectState"]}" name="dev_connect_state" pos="-178,3,170,24" skin="skin_connect_btn"'
      ' autoCheck="0" text="Not connect" colorText="#c8c8c8ff" tip="Connect or disconnect the box"/>', d + 1)
    w('</window>', d)


# Delay edits at the speakers' places on the car: (channel, edit x, edit y, mark x, mark y).
DELAY_PLACES = [
    (2, 8, 112, 8, 90), (3, 230, 112, 250, 90),      # front left / right: CH1, CH2
    (4, 8, 262, 8, 240), (5, 230, 262, 250, 240),    # rear left / right: CH3, CH4
    (0, 40, 364, 40, 342), (1, 198, 364, 218, 342),  # bottom row: CH5, CH6
]


def delay_panel(d):
    w('<window name="CHANNEL_DELAY" pos="0,65,300,432" colorBkgnd="@color/panel">', d)
    w('<img skin="skin_logo_png" pos="10,6,280,36"/>', d + 1)
    w('<img skin="skin_car_pic" pos="76,50,148,300"/>', d + 1)
    for ch, ex, ey, mx, my in DELAY_PLACES:
        w(f'<skcheckbtn id="{ID["DelayMark"] + ch}" pos="{mx},{my},42,20" skin="skin_state_btn" autoCheck="0"'
          f' text="{LABEL[ch]}" font="size:11,bold:1"/>', d + 1)
        w(f'<edit2 id="{ID["DelayEdit"] + ch}" pos="{ex},{ey},62,22" text="0.000" align="center"'
          f' skin="skin_edit" focusSkin="skin_edit_focus"/>', d + 1)
    w(f'<radio id="{ID["UnitRadio"]}" pos="10,400,52,22" text="MS" checked="1"/>', d + 1)
    w(f'<radio id="{ID["UnitRadio"] + 1}" pos="64,400,52,22" text="CM"/>', d + 1)
    w(f'<radio id="{ID["UnitRadio"] + 2}" pos="118,400,52,22" text="IN"/>', d + 1)
    w(f'<combobox id="{ID["UnitCombo"]}" pos="118,400,60,22" visible="0">', d + 1)
    items(["MS", "CM", "IN"], d + 2)
    w('</combobox>', d + 1)
    w(f'<button id="{ID["AdvancedDelay"]}" pos="196,398,94,26" text="Advanced" tip="Delays from speaker positions"/>', d + 1)
    w('</window>', d)


def strip(d, x, title_xml, slider_id, slider_value, edit_id, lower, colour=None):
    w(f'<window pos="{x},4,102,219" skin="skin_panel">', d)
    if colour:
        # The channel's colour, the colour of its curve in the EQ graph.
        w(f'<window name="colour_{colour[7:]}" pos="3,1,96,3" colorBkgnd="{colour}"/>', d + 1)
    w(title_xml, d + 1)
    w(f'<skslider id="{slider_id}" pos="36,32,30,116" class="cls_slider1" min="0" max="66"'
      f' value="{slider_value}" vertical="1"/>', d + 1)
    w(f'<edit2 id="{edit_id}" pos="11,154,80,22" text="0dB" align="center" skin="skin_edit"'
      f' focusSkin="skin_edit_focus"/>', d + 1)
    for line in lower:
        w(line, d + 1)
    w('</window>', d)


def channel_tab(d):
    w('<window name="CHANNEL_TAB" pos="300,65,885,227" colorBkgnd="@color/bkgnd">', d)
    strip(d + 1, 4,
          '<text pos="4,6,94,22" text="Master" font="size:12,bold:1" align="center" valign="middle"/>',
          ID["MasterSlider"], 60, ID["MasterText"],
          [f'<skcheckbtn id="{ID["MasterMute"]}" pos="6,184,90,24" skin="skin_state_btn" autoCheck="1" multitext="1"'
           ' text1="Mute all" text2="Muted" tip="Mute every channel"/>'])
    for k, ch in enumerate(STRIP_ORDER):
        x = 112 + k * 107
        strip(d + 1, x,
              f'<check id="{ID["GraphCheck"] + ch}" pos="4,7,18,20" tip="Show this channel\'s curve"/>'
              f'<skcheckbtn id="{ID["ChannelName"] + ch}" pos="24,6,72,22" skin="skin_state_btn" autoCheck="0"'
              f' text="{LABEL[ch]}" font="size:12,bold:1"/>',
              ID["ChannelSlider"] + ch, 60, ID["ChannelText"] + ch,
              [f'<skcheckbtn id="{ID["Phase"] + ch}" pos="6,184,44,24" skin="skin_state_btn" autoCheck="1"'
               f' multitext="1" text1="0°" text2="180°" tip="Phase"/>',
               f'<skcheckbtn id="{ID["Mute"] + ch}" pos="52,184,44,24" skin="skin_state_btn" autoCheck="1"'
               f' multitext="1" text1="Mute" text2="Muted" font="size:11"/>'],
              colour=f'@color/{LABEL[ch].lower()}')
    w('<group pos="756,4,125,219" text="Link">', d + 1)
    for pair, text in enumerate(["CH1 - CH2", "CH3 - CH4", "CH5 - CH6"]):
        w(f'<check id="{ID["LinkCheck"] + pair}" pos="10,{30 + 32 * pair},108,24" text="{text}"/>', d + 2)
    w('</group>', d + 1)
    w('</window>', d)


def dynamics_column(d):
    w('<window pos="1185,65,155,227" skin="skin_panel">', d)
    w(f'<skradiobtn id="{ID["FourChannels"]}" pos="10,8,136,22" autoCheck="1" text="4 Channel" checked="1"/>', d + 1)
    w(f'<skradiobtn id="{ID["TwoChannels"]}" pos="10,34,136,22" autoCheck="1" text="2 Channel"/>', d + 1)
    rows = [
        ('At.Time', ID["Attack"], '<edit2 id="%d" pos="76,{y},70,22" text="0.3ms" align="center" skin="skin_edit" focusSkin="skin_edit_focus"/>'),
        ('Re.Time', ID["Release"], '<combobox id="%d" pos="76,{y},70,22">'),
        ('DBu', ID["Threshold"], '<edit2 id="%d" pos="76,{y},70,22" text="-30.0dBu" align="center" skin="skin_edit" focusSkin="skin_edit_focus"/>'),
        ('NoiseGate', ID["NoiseGate"], '<combobox id="%d" pos="76,{y},70,22">'),
    ]
    for i, (label, control_id, control) in enumerate(rows):
        y = 70 + i * 38
        w(f'<text pos="8,{y},68,22" text="{label}" class="cls_label" valign="middle"/>', d + 1)
        w(control.replace('"%d"', f'"{control_id}"').format(y=y), d + 1)
        if control.startswith('<combobox'):
            items(RELEASES if label == 'Re.Time' else [str(n) for n in range(21)], d + 2)
            w('</combobox>', d + 1)
    w('</window>', d)


def eq_graph(d):
    w('<window name="eq_ui" pos="300,292,1040,205" colorBkgnd="@color/bkgnd">', d)
    # bdist: room below the -20 dB line for half a thumb and the frequency labels.
    w('<skeq name="eq_curve" pos="0,0,-0,-0" colorBkgnd="#161d24ff" ldist="36" tdist="13" rdist="5"'
      ' bdist="27" dbMax="20" dbMin="-20" nKedu="8" dbKeduVal="10" zeroXFreq="17">', d + 1)
    w('<img skin="skin_watermark_png" pos="-172,-44"/>', d + 2)
    w('<skeqgrid colorBorder="#2A3B49" font="size:11" colorText="#8a96a3ff"/>', d + 2)
    # The curves in block channel order (colorLine CH5, colorCurrLine CH6, then CH1..CH4),
    # each in its channel's colour.
    w('<skeqcurve lineWidth="1" colorLine="@color/ch5" colorCurrLine="@color/ch6"'
      ' colorCurrLine1="@color/ch1" colorCurrLine2="@color/ch2" colorCurrLine3="@color/ch3"'
      ' colorCurrLine4="@color/ch4" colorSelection="@color/eq_selection"/>', d + 2)
    # The channel's name over the grid and the curves, on the graph's own colour.
    w(f'<text id="{ID["ChannelLabel"]}" pos="40,16,44,18" text="CH 1" colorText="#ccccccff" colorBkgnd="#161d24e6"'
      ' align="center" valign="middle" font="size:12,bold:1"/>', d + 2)
    # The legend of the measurement curves; the graph puts it at the plot's top right
    # and it shows only while the channel has a curve.
    w(f'<skeqlegend id="{ID["CurveLegend"]}" colorText="#ccccccff" colorBkgnd="#161d24e6" font="size:11"/>', d + 2)
    for b in range(BANDS):
        w(f'<moveThumb id="{ID["BandThumb"] + b}" data="{b}" size="25,25" text="{b + 1}" skin="skin_eq_thumb"'
          f' colorText="{THUMB_COLOURS[b % len(THUMB_COLOURS)]}" font="size:10,bold:1"/>', d + 2)
    w(f'<moveThumb id="{ID["HighPassThumb"]}" data="-1" size="25,25" text="H" canYMove="0" tip="HPF" skin="skin_eq_xover"'
      ' colorText="#ffd9a0" font="size:11,bold:1"/>', d + 2)
    w(f'<moveThumb id="{ID["LowPassThumb"]}" data="-2" size="25,25" text="L" canYMove="0" tip="LPF" skin="skin_eq_xover"'
      ' colorText="#ffd9a0" font="size:11,bold:1"/>', d + 2)
    w(f'<moveThumb id="{ID["QHandleLeft"]}" data="-5" size="20,17" skin="skin_eq_qleft" canYMove="0"/>', d + 2)
    w(f'<moveThumb id="{ID["QHandleRight"]}" data="-6" size="20,17" skin="skin_eq_qright" canYMove="0"/>', d + 2)
    w('</skeq>', d + 1)
    w('</window>', d)


def crossover_panel(d):
    w('<window pos="0,0,236,210" skin="skin_panel">', d)
    for col, (prefix, type_id, freq_id, slope_id, freq_text) in enumerate(
            [("HP", ID["HighPassType"], ID["HighPassFreq"], ID["HighPassSlope"], "OFF"),
             ("LP", ID["LowPassType"], ID["LowPassFreq"], ID["LowPassSlope"], "20000Hz")]):
        x = 6 + col * 115
        w(f'<text pos="{x},8,109,16" text="{prefix} Type" class="cls_label"/>', d + 1)
        w(f'<combobox id="{type_id}" pos="{x},26,109,24">', d + 1)
        items(TYPES, d + 2)
        w('</combobox>', d + 1)
        w(f'<text pos="{x},60,109,16" text="{prefix} Freq" class="cls_label"/>', d + 1)
        w(f'<edit2 id="{freq_id}" pos="{x},78,109,24" text="{freq_text}" align="center" skin="skin_edit"'
          f' focusSkin="skin_edit_focus"/>', d + 1)
        w(f'<text pos="{x},112,109,16" text="{prefix} Slope" class="cls_label"/>', d + 1)
        w(f'<combobox id="{slope_id}" pos="{x},130,109,24">', d + 1)
        items(SLOPES, d + 2)
        w('</combobox>', d + 1)
    w('</window>', d)


def eq_buttons(d):
    w('<window pos="240,0,84,210" skin="skin_panel">', d)
    w(f'<button id="{ID["ResetChannel"]}" pos="4,24,76,28" text="ResetEQ" tip="Reset this channel\'s crossovers and EQ"/>', d + 1)
    w(f'<skcheckbtn id="{ID["BypassEq"]}" pos="4,64,76,28" skin="skin_state_btn" autoCheck="1" text="BypassEQ"/>', d + 1)
    w(f'<skcheckbtn id="{ID["GeqPeq"]}" pos="4,104,76,28" skin="skin_state_btn" autoCheck="1" multitext="1"'
      ' text1="GEQ" text2="PEQ" font="size:12,bold:1"/>', d + 1)
    w('</window>', d)


def eq_group(d):
    col = 31
    left = 36
    w('<window name="EQ_GROUP" pos="328,0,1012,210" skin="skin_panel">', d)
    w(f'<skcheckbtn id="{ID["BandIdHeader"]}" pos="3,4,31,18" skin="skin_state_btn" autoCheck="0" text="ID" font="size:10"/>', d + 1)
    for row, (label, y) in enumerate([("Freq", 26), ("Q", 48), ("Gain", 70)]):
        w(f'<text pos="3,{y},33,20" text="{label}" class="cls_label" font="size:11" valign="middle"/>', d + 1)
    w(f'<window name="show_eq_band_id" pos="{left},4,{col * BANDS},18">', d + 1)
    for b in range(BANDS):
        w(f'<text id="{ID["BandNumber"] + b}" pos="{b * col},0,{col},18" text="{b + 1}" align="center"'
          f' valign="middle" font="size:11" class="cls_label"/>', d + 2)
    w('</window>', d + 1)
    # Hidden until GEQ mode shows range labels: its labels are built then.
    w(f'<window name="show_eq_band_freq" pos="{left},4,{col * BANDS},18" visible="0" deferChildren="1">', d + 1)
    for text, first, last, colour in RANGES:
        w(f'<text pos="{first * col + 1},0,{(last - first) * col - 2},18" text="{text}" align="center"'
          f' valign="middle" font="size:11" colorText="#ffffffff" colorBkgnd="{colour[:-2]}60"/>', d + 2)
    w('</window>', d + 1)
    # The band fields: one grid of three rows (frequency, Q, gain), a cell per band,
    # whose cells Tab visits just before each band's slider.
    rows = [(ID["BandFreqEdit"], "20", 9), (ID["BandQEdit"], "1.00", 10), (ID["BandGainEdit"], "0.0", 10)]
    w(f'<fieldgrid name="band_fields" pos="{left},26,{col * BANDS - 1},{22 * (len(rows) - 1) + 20}" columns="{BANDS}"'
      f' cellSize="{col - 1},20" pitch="{col},22" columnFocusNext="{ID["BandGainSlider"]}">', d + 1)
    for base, text, size in rows:
        extra = ' enable="0"' if base != ID["BandGainEdit"] else ''
        w(f'<row id="{base}" text="{text}" align="center" font="size:{size}" textMargin="0" skin="skin_edit"'
          f' focusSkin="skin_edit_focus"{extra}/>', d + 2)
    w('</fieldgrid>', d + 1)
    for b in range(BANDS):
        x = left + b * col
        w(f'<skslider id="{ID["BandGainSlider"] + b}" pos="{x + 7},94,16,88" class="cls_slider1" min="-240" max="240"'
          f' value="0" vertical="1"/>', d + 1)
        w(f'<check id="{ID["BandCheck"] + b}" pos="{x + 7},186,18,18" tip="Band on/off"/>', d + 1)
    w('</window>', d)


def main():
    w('<?xml version="1.0" encoding="utf-8"?>', 0)
    w('<!-- The main window. Written by make-layout.py: change the script, not this file. -->', 0)
    w('<SOUI title="@string/title" size="1340,707" resizable="0" frameless="1" trCtx="mainWindow"'
      ' bigIcon="ICON_LOGO" smallIcon="ICON_LOGO">', 0)
    w('<root colorBkgnd="@color/bkgnd">', 1)
    caption(2)
    menu_bar(2)
    delay_panel(2)
    channel_tab(2)
    dynamics_column(2)
    eq_graph(2)
    w('<window pos="0,497,1340,210" colorBkgnd="@color/bkgnd">', 2)
    crossover_panel(3)
    eq_buttons(3)
    eq_group(3)
    w('</window>', 2)
    w('<text name="txt_no_permission" pos="0,65,1340,642" visible="0" text="No permission"'
      ' colorBkgnd="@color/shade" colorText="#e0a030ff" font="@big" align="center" valign="middle"/>', 2)
    w('</root>', 1)
    w('</SOUI>', 0)
    with open(os.path.join(HERE, "layout", "XML_MAINWND.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


main()
