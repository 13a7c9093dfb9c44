// Reads a parameter value back from the text the parameter displays: the inverse of
// Parameter_c::getDisplay for every display kind, so that sounds can be written by hand as the editor
// shows them ("1.500 sec", "LP24", "On", "C3", "-6.0 dB", "all", ...).
//
// Accepted forms, by kind:
// - number: the number as displayed ("0.250", "-12", "oo" for a maximum that means infinity); a
//   number shown as a plain integer (no decimals, or two decimals with a unit starting with "%") is
//   written as that integer. More decimals than shown are accepted when they are exact ("1.2345" for a
//   display cut to "1.234"); trailing zeros are fine. The parameter's unit may follow ("0.5 sec").
// - enumeration: the entry's text without its padding ("Sine", "1/4", "- - -"), or one of the
//   alternative names; case and runs of blanks do not matter. "oo" for an infinite maximum.
// - channel: "01".."16" or "all"; note: "C3", "F#-1", "Bb2", "all", or "A3 50c" with cents;
//   level: "-6.0", "3.2 dB", "-oo" (0.2 dB steps); switch: "On" / "Off"; text: any text.
// Values must be exact (a level of -6.1 dB or a 4th decimal on a 3-decimal number is an error) and
// inside the parameter's range: nothing is rounded or clamped silently.
//
// Threads: any thread (no shared state); not for the audio thread (text work).
#pragma once

class Parameter_c;

class DisplayTextParser_c {
public:
    enum Status {
        kOk = 0,
        kTextValue,     // a text parameter: the caller stores the text itself (apply does)
        kEmpty,         // no text
        kNotANumber,    // the text is not a number of the parameter's form
        kTooPrecise,    // more precision than the parameter holds
        kOutOfRange,    // a number outside the parameter's range
        kWrongUnit,     // text after the number that is not the parameter's unit
        kUnknownEntry,  // no enumeration entry has this name
        kNotEditable,   // undefined or array parameter
    };

    // The integer value parameter shows as text. On kOk value is set; otherwise it is left alone.
    // Text parameters give kTextValue.
    static Status parse(const Parameter_c& parameter, const char* text, int& value);
    // Sets the parameter from text (its value, or for a text parameter its text). Returns kOk when it
    // was set; on any other status the parameter is unchanged.
    static Status apply(Parameter_c& parameter, const char* text);
    // A short English explanation of a status, for error messages.
    static const char* describe(Status status);
};
