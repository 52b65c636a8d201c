// Records what the page asks of the web audio interface, for tests in jsdom and in Chromium (as an
// init script, before any page script): every oscillator with its wave type, its start and stop,
// and the schedules of its frequency and of the gain stage it feeds. In Chromium the real
// interface still plays; where there is none (jsdom) a silent stand-in takes its place. Times are
// the context's own; tests read them relative to the oscillator's start.
(() => {
  if (window.__audioRecorder) return;
  const tones = [];
  const Native = window.AudioContext;
  const PARAM_METHODS = [
    'setValueAtTime',
    'linearRampToValueAtTime',
    'exponentialRampToValueAtTime',
    'setTargetAtTime',
    'cancelScheduledValues',
  ];

  class StandInParam {
    constructor(value) {
      this.value = value;
    }
  }
  for (const method of PARAM_METHODS) {
    StandInParam.prototype[method] = function () {
      return this;
    };
  }
  class StandInNode {
    connect(node) {
      return node;
    }
    disconnect() {}
  }
  class StandInContext {
    constructor() {
      this.currentTime = 0;
      this.state = 'running';
      this.destination = new StandInNode();
    }
    createOscillator() {
      const oscillator = new StandInNode();
      oscillator.type = 'sine';
      oscillator.frequency = new StandInParam(440);
      oscillator.onended = null;
      oscillator.start = () => {};
      oscillator.stop = () => {};
      return oscillator;
    }
    createGain() {
      const gain = new StandInNode();
      gain.gain = new StandInParam(1);
      return gain;
    }
    resume() {
      this.state = 'running';
      return Promise.resolve();
    }
    close() {
      this.state = 'closed';
      return Promise.resolve();
    }
  }

  function record(param, log) {
    for (const method of PARAM_METHODS) {
      const original = param[method];
      param[method] = (...args) => {
        log.push(
          method === 'cancelScheduledValues'
            ? {method, value: null, time: args[0]}
            : {method, value: args[0], time: args[1]},
        );
        return original.apply(param, args);
      };
    }
  }

  const Base = Native ?? StandInContext;
  let nextContext = 1;

  class RecordingAudioContext extends Base {
    constructor(...args) {
      super(...args);
      this.__recordedId = nextContext++;
    }
    createOscillator() {
      const oscillator = super.createOscillator();
      const tone = {
        context: this.__recordedId,
        type: null,
        start: null,
        stop: null,
        frequency: [],
        gain: [],
        closed: false,
      };
      tones.push(tone);
      record(oscillator.frequency, tone.frequency);
      const connect = oscillator.connect;
      oscillator.connect = (node, ...rest) => {
        if (node && Array.isArray(node.__recordedGain)) tone.gain = node.__recordedGain;
        return connect.call(oscillator, node, ...rest);
      };
      const start = oscillator.start;
      oscillator.start = (when, ...rest) => {
        tone.type = oscillator.type;
        tone.start = when ?? this.currentTime;
        return start.call(oscillator, when, ...rest);
      };
      const stop = oscillator.stop;
      oscillator.stop = (when, ...rest) => {
        tone.stop = when ?? this.currentTime;
        return stop.call(oscillator, when, ...rest);
      };
      return oscillator;
    }
    createGain() {
      const gain = super.createGain();
      gain.__recordedGain = [];
      record(gain.gain, gain.__recordedGain);
      return gain;
    }
    close() {
      for (const tone of tones) if (tone.context === this.__recordedId) tone.closed = true;
      return super.close();
    }
  }

  window.AudioContext = RecordingAudioContext;
  window.__audioRecorder = {
    native: Native,
    /** Every oscillator made so far, oldest first, as plain data. */
    tones: () => JSON.parse(JSON.stringify(tones)),
    reset: () => {
      tones.length = 0;
    },
  };
})();
