#pragma once
// A wire of the bomb: its direct children are its segments. The defuse rules ask the wire (by `id`) whether
// it has been cut; the player touches the segments.

#include <vector>

#include "platform/Engine.h"

class WireComponent;

class WireContainer : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<WireContainer>& c);

    bool is_Cuted = false;
    int id = 0;
    std::vector<fl::ObjectRef> Segments;
    float PotentialFull = 0.0f;
    float PotentialStart = 0.0f;
    float PotentialEnd = 0.0f;
    bool DissableEndElementProtection = false;

    // Makes every direct child a segment, numbered 1..n in child order, at full potential.
    void EnumarateElements();
    void AddSegment(fl::GameObject* obj);
    void DelSegment(fl::GameObject* obj);
    // Segments below ID k take PotentialStart, those above PotentialEnd; segment k itself keeps its value.
    void PotentialReMap(int k);
    // The listed segments stop being wire segments once this frame is over; their objects stay.
    void DelleteComponents();

    // n: the highest segment ID, i.e. the number of children the wire had when it was enumerated.
    int segmentCount() const { return segmentCount_; }

protected:
    void start() override;

private:
    int segmentCount_ = 0;
};
