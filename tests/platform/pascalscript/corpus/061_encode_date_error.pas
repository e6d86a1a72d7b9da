var d: TDateTime;
begin
  d := EncodeDate(2023, 2, 29);
end.
