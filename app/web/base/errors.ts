// A failure shown to a person is one sentence. Whatever was thrown (an Error, the shell's text, a
// cloud answer with a message) becomes that sentence here, and nowhere else.

/**
 * The sentence a failure carries: an Error's message, a thrown text, or the `message` text of an
 * object; `fallback` when it carries none (or an empty one).
 */
export function messageOf(reason: unknown, fallback = ''): string {
  let message = '';
  if (reason instanceof Error) message = reason.message;
  else if (typeof reason === 'string') message = reason;
  else if (typeof reason === 'object' && reason !== null && 'message' in reason) {
    const inner = (reason as {message: unknown}).message;
    if (typeof inner === 'string') message = inner;
  }
  return message.trim() === '' ? fallback : message;
}
