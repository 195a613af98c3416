"""The training lesson's spoken lines: what the voice says, what the subtitles show and what follows
each line in the lesson (voice.py explains the kinds). No numpy here, so listing the files is cheap."""


class Line:
    def __init__(self, name, spoken, subtitles=None, kind="plain"):
        self.name = name
        self.parts = spoken if isinstance(spoken, list) else [spoken]
        self.subtitles = subtitles or list(self.parts)
        self.kind = kind  # plain, task (the lesson holds after it), move (the camera moves on after it), last
        if len(self.subtitles) not in (1, len(self.parts)):
            raise ValueError(f"{name}: one subtitle, or one per spoken part")


LINES = [
    Line("welcome", "Welcome to bomb disposal training. Four practice bombs are waiting for you."),
    Line("controls", "Drag to turn the bomb, pinch or scroll to zoom. Pick a tool from the buttons, then tap a part to use it."),
    Line("cutters", "These are the wire cutters. Tap a wire to cut it."),
    Line("cutters_task", "Each light on this bomb watches a pair of wires. Cut all six wires.", kind="task"),
    Line("cutters_done", "Well done. On a real bomb the wrong wire sets it off, so think before you cut.", kind="move"),
    Line("screwdriver", "Next, the screwdriver. This lid is held by four screws."),
    Line("screwdriver_task", "Tap each screw to take it out, then tap the lid to lift it off.", kind="task"),
    Line("screwdriver_done", "Good. Under a lid you may find more wires and switches.", kind="move"),
    Line("multimeter", "This is the multimeter. Tap one wire for the first probe and another wire for the second."),
    Line("multimeter_reading", "The panel shows the voltage between the two probes. Tap a probe again to lift it."),
    Line("multimeter_task", "Measure red against red, blue against blue, and yellow against yellow.", kind="task"),
    Line("multimeter_done", "Perfect. On a real bomb the reading tells you which wire is safe.", kind="move"),
    Line("jammer", "Last, the jammer. Some bombs listen for a radio signal."),
    # Spelt out so the voice says the letters; the subtitle shows the bands as the buttons name them.
    Line("jammer_task", "Jam L T E, F M, A M and Wifi with the band buttons. Each light goes out while its band is jammed.",
         ["Jam LTE, FM/AM and Wifi with the band buttons. Each light goes out while its band is jammed."], kind="task"),
    Line("jammer_done", "Some bombs must be jammed within a time window, so be quick."),
    Line("finished", ["Training complete. Every real bomb comes with a page in the field manual.",
                      "Tap Manual to read it, and remember that the clock keeps running while you read. Good luck out there."],
         kind="last"),
]
