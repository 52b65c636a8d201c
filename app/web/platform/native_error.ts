/** A native command's failure: its message is the command's own sentence. */
export class NativeCommandError extends Error {
  override name = 'NativeCommandError';
}

/** The shell rejects with a sentence of text; anything else is turned into one. */
export function asNativeError(reason: unknown): NativeCommandError {
  if (reason instanceof NativeCommandError) return reason;
  if (typeof reason === 'string') return new NativeCommandError(reason);
  if (reason instanceof Error) return new NativeCommandError(reason.message, {cause: reason});
  return new NativeCommandError(String(reason));
}
