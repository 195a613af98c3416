// Under node there is no page: SDL's video start-up reads the screen's size and hooks events on the
// window, the document and a canvas, and its audio opens a Web Audio context. These stand-ins answer
// just that. The canvas gives no WebGL context, so the check sees SDL's own "no context" error; the audio
// context's script processor is never called by itself, a check pumps it (fuselab_pump_audio below) and
// reads what SDL mixed. Installed before main, after emscripten has decided it runs under node; in a
// browser this does nothing.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
    if (typeof process !== 'object' || typeof window !== 'undefined') return;
    var listeners = { addEventListener: function () {}, removeEventListener: function () {} };
    var canvas = Object.assign({
        id: 'canvas', width: 320, height: 180, style: {}, clientWidth: 320, clientHeight: 180,
        getContext: function () { return null; },
        getBoundingClientRect: function () { return { left: 0, top: 0, width: 320, height: 180 }; },
    }, listeners);
    // Emscripten's GL code names these classes before it asks the canvas for a context.
    globalThis.WebGLRenderingContext = function () {};
    globalThis.WebGL2RenderingContext = function () {};
    // Web Audio: a context whose script processor node keeps its callback for the pump.
    globalThis.AudioContext = function () {
        this.sampleRate = 44100;
        this.currentTime = 0;
        this.state = 'running';
        this.destination = {};
    };
    globalThis.AudioContext.prototype.createScriptProcessor = function (bufferSize, inputs, outputs) {
        return { bufferSize: bufferSize, channels: outputs, onaudioprocess: null, connect: function () {}, disconnect: function () {} };
    };
    globalThis.AudioContext.prototype.resume = function () { return Promise.resolve(); };
    globalThis.AudioContext.prototype.suspend = function () { return Promise.resolve(); };
    globalThis.AudioContext.prototype.close = function () { return Promise.resolve(); };
    // SDL asks the navigator for microphones; node 20 has none.
    if (typeof navigator === 'undefined') globalThis.navigator = {};
    globalThis.screen = { width: 1280, height: 720, availWidth: 1280, availHeight: 720 };
    globalThis.document = Object.assign({
        body: canvas, documentElement: canvas, fullscreenEnabled: false,
        querySelector: function (s) { return s === '#canvas' ? canvas : null; },
        getElementById: function (id) { return id === 'canvas' ? canvas : null; },
    }, listeners);
    globalThis.window = Object.assign({ devicePixelRatio: 1, innerWidth: 1280, innerHeight: 720 }, listeners);
    Module['canvas'] = canvas;
    // Emscripten's runtime set these up for a page or for node at start-up (its own names, in the same
    // script): the document and window as event targets 1 and 2, and the title setter.
    if (typeof setWindowTitle !== 'function') setWindowTitle = function (title) { globalThis.document.title = title; };
    if (typeof specialHTMLTargets !== 'undefined') {
        specialHTMLTargets[1] = globalThis.document;
        specialHTMLTargets[2] = globalThis.window;
    }
});

// fuselab_pump_audio(node, blocks): calls SDL's audio callback BLOCKS times as the browser would, and
// returns the loudest sample it wrote (0 to 1).
function fuselab_pump_audio(node, blocks) {
    var peak = 0;
    for (var b = 0; b < blocks; ++b) {
        var data = [];
        for (var c = 0; c < node.channels; ++c) data.push(new Float32Array(node.bufferSize));
        node.onaudioprocess({ outputBuffer: {
            numberOfChannels: node.channels, length: node.bufferSize, sampleRate: 44100, duration: node.bufferSize / 44100,
            getChannelData: function (c) { return data[c]; },
        } });
        for (var c = 0; c < data.length; ++c)
            for (var i = 0; i < data[c].length; ++i) peak = Math.max(peak, Math.abs(data[c][i]));
    }
    return peak;
}
