// The note record: note, velocity and (in NoteC_c) channel, passed by value through the engine.
// -1 in a field means "none"; channel 16 means "any channel" where a channel is searched.
#pragma once

class Note_c {
public:
    Note_c() = default;
    Note_c(int note, int velocity) : note(note), velocity(velocity) {}
    Note_c(const Note_c&) = default;
    Note_c& operator=(const Note_c&) = default;
    virtual ~Note_c() = default;

    // Note_c carries no channel: this form changes nothing and returns the record.
    virtual Note_c& set(int note, int velocity, int channel);
    // Stores note and velocity, then clamp().
    virtual Note_c& set(int note, int velocity);
    virtual void clear();
    // note 0..127 and velocity 1..127
    virtual bool isValidNoteOn() const;
    // note 0..127 and velocity 0..127
    virtual bool isValid() const;
    // note into 0..127; velocity <= 0 becomes 1, above 127 becomes 127
    virtual void clampNoteOn();
    // note and velocity into 0..127
    virtual void clampAny();
    virtual void clampForNoteOn();  // clampNoteOn()
    virtual void clamp();           // clampAny()

    int note = -1;
    int velocity = -1;
};

class NoteC_c : public Note_c {
public:
    static constexpr int kAnyChannel = 16;

    NoteC_c() = default;
    NoteC_c(int note, int velocity, int channel) : Note_c(note, velocity), channel(channel) {}

    // Stores the three fields, then clamp().
    Note_c& set(int note, int velocity, int channel) override;
    using Note_c::set;
    void clear() override;
    bool isValidNoteOn() const override;  // ... and channel 0..15
    bool isValid() const override;        // ... and channel 0..15
    void clampNoteOn() override;          // ... and channel into 0..15
    void clampAny() override;             // ... and channel into 0..15

    int channel = -1;
};
