var d: Double; e: Extended; s: Single; c: Currency; t: TDateTime;
begin
  d := 1.5; e := d * 2; s := 0.25; c := 1.23456; t := 2.5;
  Print(d); Print(e); Print(s); Print(c); Print(t + 1);
end.
