// The ER diagram's layout thread: a large diagram takes seconds to lay out,
// and the page keeps answering meanwhile.
import { answerLayout, type LayoutRequest } from "./layoutRequest";

self.onmessage = (event: MessageEvent<LayoutRequest>) => {
  const answer = answerLayout(event.data);
  (self as unknown as Worker).postMessage(answer, [answer.corners.buffer]);
};
